// The chunked run with separators of known output and the real tool: the chunk geometry
// and its blend, what is emitted, the stems' format, and every way out leaving no tool
// behind.
#include "separate/separate_stems.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "core/process/scratch_folder.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "separation_fixtures.hpp"

namespace dubdesk::separation_test {
namespace {

namespace fs = std::filesystem;

// Gives voice and music as shares of the chunk, or the chunk's number (from 1, in tenths)
// as the voice; can cut its output short and cancel the job at a given call.
class KnownSeparator : public Separator {
 public:
  KnownSeparator(std::uint32_t rate, std::size_t n, std::size_t overlap)
      : rate_(rate), n_(n), overlap_(overlap) {}
  std::uint32_t sample_rate() const override { return rate_; }
  std::size_t chunk_len() const override { return n_; }
  std::size_t overlap() const override { return overlap_; }
  Result<SeparatedChunk> run(std::span<const float> chunk) override {
    // Counted before anything else, so runs is 1 during the first call. That makes cancel_at count
    // from 1, and 0 can never match.
    ++runs;
    // The chunk is still returned in full after the cancellation; noticing it is up to the caller.
    if (runs == cancel_at) counter.cancel();
    SeparatedChunk out;
    for (float x : chunk) {
      out.voice.push_back(numbered ? static_cast<float>(runs) / 10 : x * voice);
      out.music.push_back(numbered ? 0.0f : x * music);
    }
    // Shortens the music alone, and by floats rather than frames: 1 leaves the last frame with one
    // channel.
    if (short_by > 0) out.music.resize(out.music.size() - short_by);
    return out;
  }

  float voice = 0.5f, music = 0.25f;
  bool numbered = false;
  std::size_t short_by = 0;
  std::size_t cancel_at = 0;  // 0: never
  std::size_t runs = 0;
  // Kept in the separator so that run() can cancel the very job it is part of; separate() takes
  // the run's ticket from here.
  JobCounter counter;

 private:
  std::uint32_t rate_;
  std::size_t n_, overlap_;
};

class SeparateStems : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = test::real_ffmpeg();
    ASSERT_FALSE(tool_.empty());
    // One audio track with default values, which is what stream 0 of the run refers to.
    probe_.audio = {ProbeAudio{}};
  }

  // A stereo float WAV of exactly `frames` frames at `rate`: a glide on the left, another
  // on the right, so that no two spans are alike.
  fs::path source(std::uint32_t rate, std::size_t frames) {
    // Every call writes to the same path, so a test has one source at a time and can name it again
    // after decoding it.
    const fs::path file = folder_.path() / "source.wav";
    // atrim counts samples, so the length is exact where a duration in seconds could be rounded.
    // The float format adds no rounding of its own to the comparison.
    EXPECT_TRUE(FfmpegRun(tool_, {"-y", "-f", "lavfi", "-i",
                                  "aevalsrc=0.4*sin(2*PI*(300+200*t)*t)|0.3*sin(2*PI*(2500-300*t)*t):s=" +
                                      std::to_string(rate),
                                  "-af", "atrim=end_sample=" + std::to_string(frames), "-c:a",
                                  "pcm_f32le", file.string()})
                    .run());
    return file;
  }

  // The interleaved stereo floats of a file at `rate`.
  std::vector<float> decoded(const fs::path& file, std::uint32_t rate) {
    std::vector<float> samples;
    const auto done = FfmpegRun(tool_, {"-loglevel", "error", "-i", file.string(), "-af",
                                        "aresample=" + std::to_string(rate), "-ac", "2", "-f", "f32le",
                                        "pipe:1"})
                          .to_floats([&](std::span<const float> got) {
                            samples.insert(samples.end(), got.begin(), got.end());
                          });
    EXPECT_TRUE(done && done->code == 0) << file;
    return samples;
  }

  Result<std::int64_t> separate(KnownSeparator& separator, const fs::path& source,
                                double duration = 1.0, fs::path tool = {}) {
    progress.clear();
    // The work folder is the test's own folder, so the stems of a run land beside the source and
    // the next run in the same test replaces them.
    StemsRun run{.probe = probe_,
                 .stream = 0,
                 .rate = separator.sample_rate(),
                 .tool = tool.empty() ? tool_ : tool,
                 .source = source,
                 .work = folder_.path(),
                 .separator = separator,
                 .ticket = separator.counter.begin(),
                 .progress = [this](double done) { progress.push_back(done); },
                 .duration = duration};
    auto length = separate_stems(run);
    // Checked after every run, failed and cancelled ones included.
    EXPECT_TRUE(children().empty()) << "a tool outlived the run";
    return length;
  }

  std::vector<float> stem(std::string_view name, std::uint32_t rate) {
    return decoded(folder_.path() / name, rate);
  }

  fs::path tool_;
  Probe probe_;
  test::ScratchFolder folder_;
  std::vector<double> progress;
};

TEST_F(SeparateStems, StepsOverlapAndEmitExactlyTheDecodedFrames) {
  struct Case {
    const char* what;
    std::size_t n, overlap, frames, runs;
  };
  // The step is n minus the overlap, which is held between 1 and n / 2, and the runs are the
  // frames divided by the step, rounded up. 2600 frames in steps of 750 take 4 runs, 1998 in steps
  // of 999 take 2, and an overlap of 900 becomes 500, so 2000 frames take 4.
  const std::vector<Case> cases = {
      {"fewer frames than a step", 1000, 250, 600, 1},
      {"exactly one chunk", 1000, 250, 1000, 2},
      {"several chunks and a short last step", 1000, 250, 2600, 4},
      {"no overlap becomes one frame", 1000, 0, 1998, 2},
      {"an overlap beyond half becomes half", 1000, 900, 2000, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    KnownSeparator separator(48000, c.n, c.overlap);
    const auto input = decoded(source(48000, c.frames), 48000);
    ASSERT_EQ(input.size(), 2 * c.frames);
    // The true duration is passed here because the progress is checked: one report for each run,
    // the last exactly 1.
    const auto length = separate(separator, folder_.path() / "source.wav", c.frames / 48000.0);
    ASSERT_TRUE(length) << error_text(length.error());
    EXPECT_EQ(*length, static_cast<std::int64_t>(c.frames));
    EXPECT_EQ(separator.runs, c.runs);
    ASSERT_EQ(progress.size(), c.runs);
    EXPECT_EQ(progress.back(), 1.0);
    const auto voice = stem("original-voice.flac", 48000);
    const auto music = stem("original-music.flac", 48000);
    const auto effects = stem("original-effects.flac", 48000);
    ASSERT_EQ(voice.size(), input.size());
    ASSERT_EQ(music.size(), input.size());
    ASSERT_EQ(effects.size(), input.size());
    for (std::size_t k = 0; k < input.size(); ++k) {
      // 2e-7 is less than two steps of a 24-bit sample, 2^-23 or about 1.2e-7 each.
      ASSERT_NEAR(voice[k], input[k] * 0.5f, 2e-7f) << k;
      ASSERT_NEAR(music[k], input[k] * 0.25f, 2e-7f) << k;
      ASSERT_NEAR(effects[k], input[k] * 0.25f, 2e-7f) << k;
    }
  }
}

TEST_F(SeparateStems, OverlappingChunksBlendWithTriangularWeights) {
  // Chunk k's voice is (k + 1) / 10 everywhere: each frame shows the weighted mean of the
  // chunks that cover it, the first s frames the first chunk alone.
  const std::size_t n = 800, ov = 200, s = n - ov, frames = 3000;
  KnownSeparator separator(48000, n, ov);
  separator.numbered = true;
  // The duration stays at 1 s although 3000 frames last 0.0625 s. The length of the stems comes
  // from the decoded frames and not from it.
  ASSERT_TRUE(separate(separator, source(48000, frames)));
  const auto voice = stem("original-voice.flac", 48000);
  ASSERT_EQ(voice.size(), 2 * frames);
  for (std::size_t f = 0; f < frames; ++f) {
    double sum = 0, weights = 0;
    for (std::size_t k = 0; k * s <= f; ++k) {
      if (f >= k * s + n) continue;
      const std::size_t i = f - k * s;
      // The weight rises from 1 to 400 and falls back to 1. At frame 700 chunk 0 is at i = 700
      // with weight 100 and chunk 1 at i = 100 with weight 101, so the voice is (100 * 0.1 + 101 *
      // 0.2) / 201, about 0.150.
      const double w = std::min(i + 1, n - i);
      sum += w * (k + 1) / 10.0;
      weights += w;
    }
    ASSERT_NEAR(voice[2 * f], sum / weights, 2e-7) << f;
    ASSERT_NEAR(voice[2 * f + 1], sum / weights, 2e-7) << f;
  }
}

TEST_F(SeparateStems, VoiceAsTheInputLeavesNoMusicAndNoEffects) {
  KnownSeparator separator(48000, 1024, 256);
  separator.voice = 1.0f;
  separator.music = 0.0f;
  const auto input = decoded(source(48000, 5000), 48000);
  ASSERT_TRUE(separate(separator, folder_.path() / "source.wav"));
  EXPECT_EQ(stem("original-voice.flac", 48000).size(), input.size());
  EXPECT_LT(max_difference(stem("original-voice.flac", 48000), input), 2e-7f);
  // Exactly zero, unlike the effects below: a weighted mean of zeros has nothing to round.
  for (float v : stem("original-music.flac", 48000)) ASSERT_EQ(v, 0.0f);
  // Zero but for the rounding of the blend, below the stems' 24-bit step.
  for (float v : stem("original-effects.flac", 48000)) ASSERT_NEAR(v, 0.0f, 1.2e-7f);
}

TEST_F(SeparateStems, TenSecondsAt44100AreStereo24BitFlacAt48000OfTheirLength) {
  KnownSeparator separator(44100, 44100, 11025);
  const auto length = separate(separator, source(44100, 441000), 10.0);
  ASSERT_TRUE(length) << error_text(length.error());
  // 441000 frames at 44100 are 10 s, which is 480000 frames at 48000: the length is returned at
  // the stems' rate, not the separator's.
  EXPECT_EQ(*length, 480000);
  for (std::string_view name : kStemFiles) {
    // The compact format without keys prints one line of values divided by "|". fgets keeps the
    // newline, so the expected text ends in one.
    const std::string command = "ffprobe -v error -show_entries "
                                "stream=codec_name,sample_rate,channels,bits_per_raw_sample "
                                "-of compact=p=0:nk=1 " + quoted((folder_.path() / name).string());
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[128] = {};
    const std::string output = std::fgets(line, sizeof line, pipe) ? line : "";
    ASSERT_EQ(::pclose(pipe), 0) << command;
    EXPECT_EQ(output, "flac|48000|2|24\n") << name;
  }
  EXPECT_NEAR(static_cast<double>(stem("original-music.flac", 48000).size()) / 2, 480000, 2);
}

TEST_F(SeparateStems, FailuresOfTheModelAndTheDecoderFailTheRun) {
  {
    KnownSeparator separator(48000, 1000, 250);
    separator.short_by = 1;
    const auto length = separate(separator, source(48000, 3000));
    ASSERT_FALSE(length);
    EXPECT_EQ(error_text(length.error()),
              R"(separate.failed {"detail":"the model gave a segment of another length"})");
  }
  {
    // A decoder that stops with a failure after 2500 of 10000 frames: those are
    // separated, then the run fails.
    const fs::path tool = folder_.path() / "failing-ffmpeg";
    // The loop leaves the last argument in `last`. Where that is pipe:1, the call is the decoder:
    // head passes on 20000 bytes, 2500 frames of two 4-byte floats, and the script exits with 1.
    // Every other call goes to the real tool, so the stems are still encoded.
    std::ofstream(tool) << "#!/bin/sh\n"
                           "for last; do :; done\n"
                           "if [ \"$last\" = pipe:1 ]; then \"" << tool_.string() << "\" \"$@\" | head -c 20000; exit 1; fi\n"
                           "exec \"" << tool_.string() << "\" \"$@\"\n";
    fs::permissions(tool, fs::perms::owner_all);
    KnownSeparator separator(48000, 1000, 250);
    const auto length = separate(separator, source(48000, 10000), 1.0, tool);
    ASSERT_FALSE(length);
    EXPECT_EQ(error_text(length.error()), R"(separate.failed {"detail":"ffmpeg failed"})");
    EXPECT_EQ(separator.runs, 4u);  // 2500 frames in steps of 750
    // The frames that did arrive are written out and the stem files closed properly, although the
    // run as a whole fails.
    EXPECT_EQ(stem("original-voice.flac", 48000).size(), 2 * 2500u);
  }
  {
    KnownSeparator separator(48000, 1000, 250);
    const auto length = separate(separator, folder_.path() / "no-such-source.wav");
    ASSERT_FALSE(length);
    EXPECT_EQ(error_text(length.error()), R"(separate.failed {"detail":"ffmpeg failed"})");
    // The decoder gave no frame, so the model must not be called at all.
    EXPECT_EQ(separator.runs, 0u);
  }
}

TEST_F(SeparateStems, CancellingStopsAtTheNextStepWithNoToolLeft) {
  // 5 s in steps of 3600 frames: about 67 steps; the job is cancelled during the second.
  KnownSeparator separator(48000, 4800, 1200);
  separator.cancel_at = 2;
  const auto length = separate(separator, source(48000, 240000), 5.0);
  ASSERT_FALSE(length);
  EXPECT_EQ(error_text(length.error()), "cancelled");
  // The step in which the cancellation came is finished, and the third is never begun.
  EXPECT_EQ(separator.runs, 2u);

  // Cancelled during the last step: the run is complete all the same.
  KnownSeparator last(48000, 1000, 250);
  // 1000 frames in steps of 750 take two runs, so the second is the last and no further step
  // follows that could stop the job.
  last.cancel_at = 2;
  const auto whole = separate(last, source(48000, 1000));
  ASSERT_TRUE(whole) << error_text(whole.error());
  EXPECT_EQ(*whole, 1000);
}

}  // namespace
}  // namespace dubdesk::separation_test
