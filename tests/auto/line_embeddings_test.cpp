// Line embeddings over a scripted extractor: which samples each line's stream gets, which
// answers become no embedding, the scaling, the ticket and the progress.
#include "auto/voices/line_embeddings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fake_extractor.hpp"
#include "infer/inference_threads.hpp"

namespace dubdesk {
namespace {

using testing::FakeExtractor;

// Sample i holds the value i, so a feed's first sample names where it started.
std::vector<float> numbered(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(i);
  return samples;
}

// Collects the reports for comparison after the run. The sink captures this, so the object has to
// stay in place and outlive each callback; the stage is copied because a string_view does not own
// its text.
struct Progress {
  std::vector<std::pair<std::string, double>> reports;
  ProgressSink sink() {
    return [this](std::string_view stage, double fraction) { reports.emplace_back(std::string(stage), fraction); };
  }
};

JobTicket fresh_ticket(const JobCounter& counter) { return counter.begin(); }

TEST(LineSpans, WindowsInSeconds) {
  std::vector<DraftLine> lines(3);
  lines[0].window = {24, 60};
  lines[1].window = {0, 1};
  lines[2].window = {2400, 2400};
  EXPECT_EQ(line_spans(lines, 24), (std::vector<LineSpan>{{1.0, 2.5}, {0.0, 1.0 / 24}, {100.0, 100.0}}));
  EXPECT_EQ(line_spans(lines, 25), (std::vector<LineSpan>{{0.96, 2.4}, {0.0, 0.04}, {96.0, 96.0}}));
}

TEST(LineEmbeddings, EachLineIsFedItsSpanInSamples) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    LineSpan span;
    float first;          // the first sample fed; ignored when nothing is
    std::int32_t count;   // 0: no feed at all
  };
  // At 16000 samples a second, 0.00009 and 0.00019 s come to 1.44 and 3.04, which give samples 1
  // and 3 and so a count of 2. An end of 9.0 s is cut to the 32000 samples there are, so a start
  // of 1.5 s, sample 24000, leaves 8000. A NaN start taken as 0 and an end of 0.001 s leave 16.
  const std::vector<Case> cases = {
      {"whole samples", {0.5, 1.0}, 8000, 8000},
      {"truncated, not rounded", {0.00009, 0.00019}, 1, 2},
      {"a negative start is 0", {-1.0, 0.25}, 0, 4000},
      {"an end past the samples stops there", {1.5, 9.0}, 24000, 8000},
      {"a start past the samples: nothing", {3.0, 4.0}, 0, 0},
      {"an empty span: nothing", {1.0, 1.0}, 0, 0},
      {"a reversed span: nothing", {1.0, 0.5}, 0, 0},
      {"not a number counts as 0", {nan, 0.001}, 0, 16},
  };
  const std::vector<float> samples = numbered(32000);
  FakeExtractor fake;
  std::vector<LineSpan> spans;
  for (const Case& c : cases) spans.push_back(c.span);
  const JobCounter counter;
  Progress progress;
  const auto embeddings =
      line_embeddings(fake.api(), "/models/speaker.onnx", samples, spans, fresh_ticket(counter), progress.sink());
  ASSERT_TRUE(embeddings) << error_text(embeddings.error());
  // A line with nothing to feed still has its own, empty entry, which keeps the feeds index for
  // index with the cases.
  ASSERT_EQ(fake.feeds.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    if (cases[i].count == 0) {
      EXPECT_TRUE(fake.feeds[i].empty());
      EXPECT_FALSE((*embeddings)[i]);  // nothing fed: not ready
      continue;
    }
    // The whole span goes in as a single feed, so its first sample and count describe all that the
    // line was given.
    ASSERT_EQ(fake.feeds[i].size(), 1u);
    EXPECT_EQ(fake.feeds[i][0].first, cases[i].first);
    EXPECT_EQ(fake.feeds[i][0].count, cases[i].count);
    EXPECT_EQ(fake.feeds[i][0].rate, 16000);
    ASSERT_TRUE((*embeddings)[i]);
  }
  EXPECT_EQ(fake.model, "/models/speaker.onnx");
  EXPECT_GE(fake.threads, 1);
  EXPECT_LE(fake.threads, inference_threads());
  EXPECT_EQ(fake.debug, 0);
  EXPECT_EQ(fake.provider, "cpu");
  EXPECT_EQ(fake.unfinished_queries, 0u);
  // The extractor, the streams and the embeddings have been released by the time the call returns,
  // also for lines that ended without an embedding.
  EXPECT_EQ(fake.live_extractors, 0);
  EXPECT_EQ(fake.live_streams, 0);
  EXPECT_EQ(fake.live_embeddings, 0);
}

TEST(LineEmbeddings, WhatTheExtractorGivesBecomesAUnitVectorOrNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    bool stream = true;
    bool ready = true;
    std::optional<std::vector<float>> computed;
    std::optional<Embedding> expected;
  };
  // A vector is divided by its length: {3, 4} has length 5 and becomes {0.6, 0.8}. Zeros have
  // length 0, and a NaN or infinite value gives no finite length, so no unit vector exists. Such a
  // line gets nullopt while the run as a whole still succeeds.
  const std::vector<Case> cases = {
      {"scaled to unit length", true, true, std::vector<float>{3, 4}, Embedding{0.6f, 0.8f}},
      {"already unit", true, true, std::vector<float>{0, -1}, Embedding{0, -1}},
      {"silence: zeros", true, true, std::vector<float>{0, 0}, std::nullopt},
      {"not a number", true, true, std::vector<float>{nan, 1}, std::nullopt},
      {"infinite", true, true, std::vector<float>{inf, 1}, std::nullopt},
      {"no array", true, true, std::nullopt, std::nullopt},
      {"not ready", true, false, std::vector<float>{1, 0}, std::nullopt},
      {"no stream", false, true, std::vector<float>{1, 0}, std::nullopt},
  };
  FakeExtractor fake;
  std::vector<LineSpan> spans;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Line i covers the first half of second i, so its first sample is i * 16000, inside the
    // stretch that holds the value i.
    spans.push_back({static_cast<double>(i), static_cast<double>(i) + 0.5});
    if (!cases[i].stream) fake.no_stream.insert(i);
  }
  // Each line's samples hold its case number.
  std::vector<float> samples(16000 * cases.size());
  // Integer division: samples 0 to 15999 hold 0, samples 16000 to 31999 hold 1, and so on.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i / 16000);
  // The callbacks see just the samples, so the first one, cast back to an index, tells which case
  // is being answered.
  fake.ready = [&](std::span<const float> fed) { return cases[static_cast<std::size_t>(fed[0])].ready; };
  fake.compute = [&](std::span<const float> fed) { return cases[static_cast<std::size_t>(fed[0])].computed; };
  const JobCounter counter;
  Progress progress;
  const auto embeddings = line_embeddings(fake.api(), "m.onnx", samples, spans, fresh_ticket(counter), progress.sink());
  ASSERT_TRUE(embeddings) << error_text(embeddings.error());
  ASSERT_EQ(embeddings->size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_EQ((*embeddings)[i].has_value(), cases[i].expected.has_value());
    if (!cases[i].expected) continue;
    ASSERT_EQ((*embeddings)[i]->size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) EXPECT_FLOAT_EQ((*(*embeddings)[i])[k], (*cases[i].expected)[k]);
  }
  EXPECT_EQ(fake.live_streams, 0);
  EXPECT_EQ(fake.live_embeddings, 0);
  EXPECT_EQ(fake.live_extractors, 0);
}

TEST(LineEmbeddings, ProgressRunsFromTheWorkersShareToTheEnd) {
  FakeExtractor fake;
  const std::vector<LineSpan> spans(4, LineSpan{0, 0.5});
  const JobCounter counter;
  Progress progress;
  ASSERT_TRUE(line_embeddings(fake.api(), "m.onnx", std::vector<float>(16000), spans, fresh_ticket(counter),
                              progress.sink()));
  // The four lines share the last fifth of the range. After line i the fraction is 0.8 + 0.2 * (i
  // + 1) / 4, so the first report is 0.85 and the last is 1.0.
  const std::vector<std::pair<std::string, double>> expected = {
      {"diarize", 0.85}, {"diarize", 0.9}, {"diarize", 0.95}, {"diarize", 1.0}};
  ASSERT_EQ(progress.reports.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(progress.reports[i].first, expected[i].first);
    EXPECT_DOUBLE_EQ(progress.reports[i].second, expected[i].second);
  }
}

TEST(LineEmbeddings, NoLinesAndFailures) {
  const JobCounter counter;
  // Shared by both blocks, so the check at the end covers the empty run and the refused one
  // together.
  Progress progress;
  {
    FakeExtractor fake;
    const auto none = line_embeddings(fake.api(), "m.onnx", {}, {}, fresh_ticket(counter), progress.sink());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(fake.live_extractors, 0);
  }
  {
    FakeExtractor fake;
    fake.creates = false;
    // One span is given so that there is a line to embed. The load failure comes back as an error
    // with a fixed detail text, before any stream is made.
    const auto refused =
        line_embeddings(fake.api(), "m.onnx", {}, {LineSpan{0, 1}}, fresh_ticket(counter), progress.sink());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::AutoDiarize);
    EXPECT_EQ(refused.error().params.at("detail"), "the embedding model did not load");
    EXPECT_EQ(fake.streams_made, 0u);
  }
  EXPECT_TRUE(progress.reports.empty());
}

// A cancel while a line is embedded stops before the next one; nothing the library made is
// left alive.
TEST(LineEmbeddings, TheTicketIsCheckedBeforeEveryLine) {
  for (std::size_t cancel_at : {0u, 2u}) {
    SCOPED_TRACE(cancel_at);
    FakeExtractor fake;
    const JobCounter counter;
    const JobTicket ticket = fresh_ticket(counter);
    // The cancel arrives while stream n is being made, after that line's ticket check. The line is
    // still finished and reported, and the check before the next one ends the run: with cancel_at
    // 2 that makes three streams and three reports out of five lines.
    fake.on_stream = [&](std::size_t n) {
      if (n == cancel_at) counter.cancel();
    };
    const std::vector<LineSpan> spans(5, LineSpan{0, 0.5});
    Progress progress;
    const auto cancelled =
        line_embeddings(fake.api(), "m.onnx", std::vector<float>(16000), spans, ticket, progress.sink());
    // Embeddings finished before the cancel are not handed back; the caller gets the error alone.
    ASSERT_FALSE(cancelled);
    EXPECT_EQ(cancelled.error().code, ErrorCode::Cancelled);
    EXPECT_EQ(fake.streams_made, cancel_at + 1);
    EXPECT_EQ(progress.reports.size(), cancel_at + 1);
    EXPECT_EQ(fake.live_extractors, 0);
    EXPECT_EQ(fake.live_streams, 0);
    EXPECT_EQ(fake.live_embeddings, 0);
  }
}

}  // namespace
}  // namespace dubdesk
