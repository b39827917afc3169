// Tone matching and breath detection: the fitted gains, the analyses of synthetic takes,
// their storing in session.json, and the clean-up audition, with the real tool where a take
// is decoded.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/files.hpp"
#include "process/breaths.hpp"
#include "process/take_updates.hpp"
#include "process/tone_analysis.hpp"
#include "process/tone_match.hpp"
#include "process/process_fixture.hpp"

namespace dubdesk::test {
namespace {

namespace fs = std::filesystem;

TEST(ToneFit, QuotedDifferencesGiveTheirGains) {
  struct Case {
    ToneBands differences;
    ToneBands gains;
  };
  // The first row is a step from +3 to -3, and the gains stay below the differences, at about 2 on
  // the plateaus. In the second row two opposite neighbours of 4.2 shrink to 1.1 and spread 0.9 to
  // the bands beside them. No difference gives no gain.
  const Case cases[] = {
      {{3, 3, 3, 3, 3, 3, 3, -3, -3, -3, -3, -3, -3, -3},
       {2.4, 2, 2, 2, 2, 2.3, 1.3, -1.3, -2.3, -2, -1.9, -1.9, -1.9, -2.6}},
      {{0, 0, 0, 0, 0, 0, 4.2, -4.2, 0, 0, 0, 0, 0, 0},
       {0, 0, 0, 0, -0.2, 0.9, 1.1, -1.1, -0.9, 0.2, 0, 0, 0, 0}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    const ToneBands gains = fit_tone_gains(c.differences);
    for (std::size_t j = 0; j < gains.size(); ++j) {
      // The comparison is exact, with no tolerance, so a gain must be the very double that a
      // literal such as 2.4 or -0.2 stands for.
      EXPECT_EQ(gains[j], c.gains[j]) << "band " << j;
      // -0.0 equals 0.0, so the comparison above would let a negative zero through; the sign bit
      // is checked separately.
      if (gains[j] == 0) EXPECT_FALSE(std::signbit(gains[j])) << "band " << j;
    }
  }
}

// The generator is seeded, so the same count, amplitude and seed give the same samples again. The
// tone matching test relies on this to make a reference identical to a take.
std::vector<float> noise(std::size_t count, double amplitude, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<double> uniform(-amplitude, amplitude);
  std::vector<float> samples(count);
  for (float& s : samples) s = static_cast<float>(uniform(generator));
  return samples;
}

TEST(ToneAnalysisOfSamples, MeasuresSpeechOnly) {
  // One sample short of 4096 gives no valid analysis, however loud the noise is.
  EXPECT_FALSE(tone_of_samples(noise(4095, 0.1, 1)).valid);
  // A burst that reaches into 9 frames only, in silence: too little speech.
  std::vector<float> short_burst(48000, 0.0F);
  // 16384 loud samples, copied in from sample 10000, so the burst has silence on both sides within
  // the 48000.
  const auto loud = noise(2048 * 8, 0.3, 2);
  std::copy(loud.begin(), loud.end(), short_burst.begin() + 10000);
  EXPECT_FALSE(tone_of_samples(short_burst).valid);

  const auto white = tone_of_samples(noise(48000, 0.3, 3));
  ASSERT_TRUE(white.valid);
  double sum = 0;
  for (const double level : white.levels) {
    sum += level;
    EXPECT_NEAR(level, 0, 1.0);  // white noise: flat within its bands
  }
  // The levels add up to zero, so they describe how the sound is spread over the bands and not how
  // loud the take is.
  EXPECT_NEAR(sum, 0, 1e-9);
}

// A shell wrapper around the real tool that logs every run's arguments.
struct ToneAndBreaths : RealProcess {
  void SetUp() override {
    RealProcess::SetUp();
    // Each run appends its arguments as one line to the log, then exec replaces the shell with the
    // real tool, so output and exit status are the tool's own. The quotes keep paths with spaces
    // whole.
    std::ofstream(wrapper) << "#!/bin/sh\necho \"$@\" >> '" << runs.string() << "'\nexec '"
                           << tool.string() << "' \"$@\"\n";
    fs::permissions(wrapper, fs::perms::owner_all);
  }
  // Only the tool path is swapped. A context that could not be opened is passed on as null, so
  // callers check it before use.
  std::unique_ptr<ProcessContext> logged(const Recipe& recipe) {
    auto context = open(recipe);
    if (context) context->tool = wrapper;
    return context;
  }
  // How many logged runs read this take.
  int decodes_of(const std::string& take) const {
    // With no log file the stream yields no lines and the count is 0.
    std::ifstream in(runs);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
      // The slash before and the space after pin the whole file name, so a longer name ending in
      // the same letters does not count. The take must be followed by another argument on the
      // line.
      if (line.find("/" + take + " ") != std::string::npos) ++count;
    }
    return count;
  }
  // A failed ASSERT here leaves this helper only; the test that called it goes on.
  void write_session(const Json& session) const {
    ASSERT_TRUE(write_json_pretty(project / "session.json", session));
  }
  // Both dereferences are unchecked, so session.json must exist and parse when this is called.
  Json read_session() const { return **read_json_file(project / "session.json"); }

  const fs::path wrapper = scratch / "logged-ffmpeg";
  const fs::path runs = scratch / "runs.txt";
};

TEST_F(ToneAndBreaths, MatchesAgainstTheRoleReferenceOnce) {
  const auto voice = noise(96000, 0.2, 4);
  write_take(project / "takes" / "A-t1.wav", voice);
  write_take(project / "takes" / "B-t1.wav", voice);  // the same audio under another name
  write_take(project / "takes" / "C-t1.wav", noise(96000, 0.1, 5));
  // Same length, amplitude and seed as the voice of A and B, so the reference is sample for sample
  // the same audio.
  write_take(project / "takes" / "R-t1.wav", noise(96000, 0.2, 4));
  ASSERT_TRUE(write_json_pretty(
      project / "script.json",
      parse(R"({"lines":[{"id":"A","roleId":"r"},{"id":"B","roleId":"r"},{"id":"C","roleId":"r"},
                 {"id":"R","roleId":"r"}]})")));
  // The reference take starts with a tone fitted against some other take, so that its removal can
  // be seen below.
  Json session = parse(R"({"refs":{"r":"R-t1.wav"},"takes":{"R-t1.wav":{"tone":
      {"v":1,"ref":"X-t1.wav","gains":[]}}}})");
  write_session(session);
  const auto context = logged(recipe_of(R"("tone":100)"));
  ASSERT_TRUE(context);

  const auto tones = match_tones(*context, project, session, {"A-t1.wav", "B-t1.wav", "R-t1.wav"});
  ASSERT_TRUE(tones) << error_text(tones.error());
  ASSERT_EQ(tones->size(), 3U);
  // Identical audio gives zero gains; the reference itself has no reference and loses the
  // tone it had.
  EXPECT_EQ(tones->at("A-t1.wav"), std::vector<double>(14, 0.0));
  EXPECT_EQ(tones->at("B-t1.wav"), std::vector<double>(14, 0.0));
  EXPECT_TRUE(tones->at("R-t1.wav").empty());
  // R is asked for itself and is also the reference of A and B, yet it is decoded a single time.
  EXPECT_EQ(decodes_of("R-t1.wav"), 1);
  const Json stored = read_session();
  EXPECT_EQ(stored["takes"]["A-t1.wav"]["tone"],
            parse(R"({"v":1,"ref":"R-t1.wav","gains":[0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0]})"));
  EXPECT_FALSE(stored["takes"]["R-t1.wav"].contains("tone"));
  // The session passed in is updated along with the file, so later calls can work from it without
  // reading again.
  EXPECT_EQ(session["takes"], stored["takes"]);

  // A stored tone of the current reference is reused without decoding anything.
  fs::remove(runs);
  // Gains counting up from 1 to 12 and ending in -1, -2 are easy to recognise: getting them back
  // unchanged means they were read and not fitted.
  Json kept = parse(R"({"refs":{"r":"R-t1.wav"},"takes":{"C-t1.wav":{"tone":
      {"v":1,"ref":"R-t1.wav","gains":[1,2,3,4,5,6,7,8,9,10,11,12,-1,-2]}}}})");
  write_session(kept);
  const auto reused = match_tones(*context, project, kept, {"C-t1.wav"});
  ASSERT_TRUE(reused);
  EXPECT_EQ(reused->at("C-t1.wav"),
            (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, -1, -2}));
  EXPECT_FALSE(fs::exists(runs));
  // Another reference makes it stale: fitted again. A reference whose file is missing drops it.
  kept["refs"]["r"] = "A-t1.wav";
  const auto refitted = match_tones(*context, project, kept, {"C-t1.wav"});
  ASSERT_TRUE(refitted);
  EXPECT_EQ(refitted->at("C-t1.wav").size(), 14U);
  EXPECT_EQ(read_session()["takes"]["C-t1.wav"]["tone"]["ref"], "A-t1.wav");
  kept["refs"]["r"] = "Z-t1.wav";
  // No file Z-t1.wav was written. The call still succeeds, and the stored tone is dropped instead
  // of the fit failing.
  ASSERT_TRUE(match_tones(*context, project, kept, {"C-t1.wav"}));
  EXPECT_FALSE(read_session()["takes"]["C-t1.wav"].contains("tone"));

  // Tone 0: nothing read or written.
  const auto off = logged(recipe_of(R"("tone":0)"));
  // Removed first, so that its absence after the call proves nothing was written. The result is an
  // empty map, unlike a reference take, which has an entry with no gains.
  fs::remove(project / "session.json");
  const auto none = match_tones(*off, project, kept, {"C-t1.wav"});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(fs::exists(project / "session.json"));
}

TEST_F(ToneAndBreaths, TakeUpdatesKeepOtherWritersChanges) {
  write_session(parse(R"({"lines":{},"takes":{"A-t1.wav":{"a":1,"tone":2,"b":3,"c":4}}})"));
  // This snapshot goes stale with the next write: it lacks B-t1.wav and the star of line A. Both
  // must survive the update, so the changes have to be applied to the file's current content.
  Json mine = read_session();
  // Another writer changes the file after our read.
  write_session(parse(
      R"({"lines":{"A":{"star":"A-t1.wav"}},"takes":{"A-t1.wav":{"a":1,"tone":2,"b":3,"c":4},"B-t1.wav":{}}})"));
  // The three kinds of update: no value removes the key, a value replaces the old one, and a take
  // without an entry gets a new one.
  ASSERT_TRUE(apply_take_updates(project, mine,
                                 {{"A-t1.wav", "tone", std::nullopt},
                                  {"A-t1.wav", "a", Json(9)},
                                  {"N-t1.wav", "breaths", parse(R"({"v":1,"ranges":[]})")}}));
  // The order of the keys is part of the expectation. Removing "tone" from a, tone, b, c moves the
  // last key into the gap, which gives a, c, b.
  const Json expected_takes = parse(
      R"({"A-t1.wav":{"a":9,"c":4,"b":3},"B-t1.wav":{},"N-t1.wav":{"breaths":{"v":1,"ranges":[]}}})");
  const Json stored = read_session();
  EXPECT_EQ(stored["lines"], parse(R"({"A":{"star":"A-t1.wav"}})"));
  // Comparing the dumped text makes the key order count.
  EXPECT_EQ(stored["takes"].dump(), expected_takes.dump());
  EXPECT_EQ(mine["takes"]["A-t1.wav"].dump(), R"({"a":9,"c":4,"b":3})");
  // A session.json that is no object is refused, naming the file.
  std::ofstream(project / "session.json") << "[1]";
  const auto refused = apply_take_updates(project, mine, {{"A-t1.wav", "a", Json(1)}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(serialize_app_error(refused.error())["params"]["file"], "session.json");
}

// Frames of 10 ms: quiet floor, breath-like noise, or loud speech.
enum Frame { Quiet, Breath, Loud };

// Strings the frames together in the given order, 480 samples each, which is 10 ms at 48 kHz. The
// fixed seed makes a layout give the same samples each time.
std::vector<float> frames_of(const std::vector<std::pair<Frame, int>>& layout) {
  std::vector<float> samples;
  std::mt19937 generator(7);
  std::uniform_real_distribution<double> uniform(-1, 1);
  for (const auto& [kind, count] : layout) {
    for (int f = 0; f < count; ++f) {
      for (int k = 0; k < 480; ++k) {
        const double n = uniform(generator);
        // The index runs over the whole take and not within the frame, so the 200 Hz sine
        // continues without a jump from one loud frame to the next.
        const double i = static_cast<double>(samples.size());
        samples.push_back(static_cast<float>(kind == Quiet    ? 0.001 * n
                                             : kind == Breath ? 0.03 * n
                                                              : 0.5 * std::sin(2 * M_PI * 200 * i / 48000)));
      }
    }
  }
  return samples;
}

TEST(BreathDetector, KeepsBreathsOfTheirLengthAwayFromWords) {
  struct Case {
    std::vector<std::pair<Frame, int>> middle;  // between a loud lead and a quiet end
    std::vector<SampleRange> frames;            // expected ranges, in frames from the middle
  };
  // A breath must last 10 to 100 frames, that is 0.1 to 1 second: 9 and 101 give nothing. A quiet
  // gap of 5 frames is bridged, so 10 + 5 + 10 becomes one range of 25, while a gap of 6 leaves
  // two ranges. Touching speech on one side is allowed, but a breath with loud frames directly on
  // both sides is dropped.
  const Case cases[] = {
      {{{Breath, 9}}, {}},
      {{{Breath, 10}}, {{0, 10}}},
      {{{Breath, 100}}, {{0, 100}}},
      {{{Breath, 101}}, {}},
      {{{Breath, 10}, {Quiet, 5}, {Breath, 10}}, {{0, 25}}},
      {{{Breath, 10}, {Quiet, 6}, {Breath, 10}}, {{0, 10}, {16, 26}}},
      {{{Breath, 4}, {Quiet, 6}, {Breath, 4}}, {}},
      {{{Loud, 3}, {Breath, 12}, {Quiet, 10}}, {{3, 15}}},
      {{{Loud, 3}, {Breath, 12}, {Loud, 3}}, {}},
      {{{Breath, 12}, {Loud, 3}}, {{0, 12}}},
  };
  constexpr int kLead = 40;  // 30 loud frames, then 10 quiet ones
  for (const auto& c : cases) {
    std::vector<std::pair<Frame, int>> layout = {{Loud, 30}, {Quiet, 10}};
    layout.insert(layout.end(), c.middle.begin(), c.middle.end());
    layout.push_back({Quiet, 200});
    std::vector<SampleRange> expected;
    // Shifts the frames past the lead and turns them into samples: {0, 10} becomes 40 * 480 =
    // 19200 to 50 * 480 = 24000.
    for (const auto& [from, to] : c.frames) expected.emplace_back((kLead + from) * 480, (kLead + to) * 480);
    EXPECT_EQ(find_breaths(frames_of(layout)), expected) << c.middle.size() << " " << c.middle[0].second;
  }
  // Under 0.2 s: nothing, however it sounds.
  EXPECT_TRUE(find_breaths(frames_of({{Loud, 5}, {Breath, 14}})).empty());
}

TEST_F(ToneAndBreaths, BreathsAreDetectedOnceAndStored) {
  write_take(project / "takes" / "A-t1.wav",
             frames_of({{Loud, 30}, {Quiet, 10}, {Breath, 20}, {Quiet, 200}}));
  write_take(project / "takes" / "S-t1.wav", std::vector<float>(9000, 0.01F));  // < 0.2 s
  // The unrelated note must outlive the storing of the ranges. S-t1.wav has no entry yet and gets
  // one.
  write_session(parse(R"({"lines":{},"takes":{"A-t1.wav":{"note":"n"}}})"));
  Json session = read_session();
  const auto context = logged(recipe_of(R"("breath":50)"));
  ASSERT_TRUE(context);
  const auto found = detect_breaths(*context, project, session, {"A-t1.wav", "S-t1.wav"});
  ASSERT_TRUE(found) << error_text(found.error());
  EXPECT_EQ(found->at("A-t1.wav"), (std::vector<SampleRange>{{40 * 480, 60 * 480}}));
  // A take without breaths is still an answer: it is stored with empty ranges, so the next call
  // does not decode it again.
  EXPECT_TRUE(found->at("S-t1.wav").empty());
  const Json stored = read_session();
  // The breath covers frames 40 to 60, which is 40 * 480 = 19200 to 60 * 480 = 28800 in samples.
  // The new key follows the note that was already there.
  EXPECT_EQ(stored["takes"]["A-t1.wav"].dump(),
            R"({"note":"n","breaths":{"v":1,"ranges":[[19200,28800]]}})");
  EXPECT_EQ(stored["takes"]["S-t1.wav"].dump(), R"({"breaths":{"v":1,"ranges":[]}})");
  EXPECT_EQ(session["takes"], stored["takes"]);

  // Stored ranges are reused: no decode, no write.
  fs::remove(runs);
  // With the file gone as well, the second call can answer only from the session in memory, which
  // the first call filled in.
  fs::remove(project / "session.json");
  const auto again = detect_breaths(*context, project, session, {"S-t1.wav", "A-t1.wav"});
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *found);
  EXPECT_FALSE(fs::exists(runs));
  EXPECT_FALSE(fs::exists(project / "session.json"));
  // Breath 0: an empty map at once.
  const auto off = logged(recipe_of(R"("breath":0)"));
  const auto none = detect_breaths(*off, project, session, {"A-t1.wav"});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(ToneAndBreaths, RemovalAuditionRendersWhatTheCleanUpTakes) {
  // With nothing to clean up there is no filter chain at all, which is different from a chain that
  // does nothing.
  EXPECT_EQ(cleanup_filters(recipe_of(R"("noise":{"mode":"off"},"click":0,"plosive":0,"breath":0)"), {}),
            std::nullopt);
  // anull is ffmpeg's filter that passes audio through unchanged. Noise cleaning without any other
  // clean-up therefore still counts as something to render.
  EXPECT_EQ(cleanup_filters(recipe_of(R"("noise":{"mode":"room"},"click":0,"plosive":0,"breath":0)"), {}),
            "anull");
  const Recipe clicks = recipe_of(R"("noise":{"mode":"off"},"click":40,"plosive":0,"breath":0)");
  EXPECT_EQ(cleanup_filters(clicks, {}), click_filter(clicks));

  const auto take = write_take(project / "takes" / "A-t1.wav", noise(48000, 0.2, 9));
  const auto nothing = open(recipe_of(R"("noise":{"mode":"off"},"click":0,"plosive":0,"breath":0)"));
  ASSERT_TRUE(nothing);
  // The result has two levels: the outer one says whether the call failed, the inner one whether a
  // file was written. Nothing to remove is a success that holds false.
  const auto none = render_removed(*nothing, take, scratch / "none.wav", {});
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  EXPECT_FALSE(fs::exists(scratch / "none.wav"));

  const auto room = open(recipe_of(R"("noise":{"mode":"room"},"click":0,"plosive":0,"breath":0)"));
  ASSERT_TRUE(room);
  const auto written = render_removed(*room, take, scratch / "removed.wav", {});
  ASSERT_TRUE(written) << error_text(written.error());
  EXPECT_TRUE(*written);
  const auto samples = pcm_samples(scratch / "removed.wav");
  // The length may differ from the take's 48000 samples by 480, which is 10 ms.
  EXPECT_NEAR(static_cast<double>(samples.size()), 48000, 480);
}

}  // namespace
}  // namespace dubdesk::test
