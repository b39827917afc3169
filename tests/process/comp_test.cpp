// Comps: the overlaps and the assembly at 48 kHz, and render_comp as
// the shell calls it, with a 44.1 kHz take converted by the real tool.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "audio_file/parse.hpp"
#include "audio_file/samples.hpp"
#include "core/files.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "process/comp_assembly.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"
#include "takes/take_store_fixture.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// The phase starts at zero at index 0, so sample i holds the tone at i / rate seconds and a test
// can work out the value expected anywhere. The product is a double before the division, so the
// integer index and rate never divide as integers.
std::vector<float> comp_sine(std::size_t n, double hz, double peak, std::uint32_t rate = 48000) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(peak * std::sin(2 * M_PI * hz * i / rate));
  return x;
}

// An overlap belongs to the join at a piece's start, and seconds[i] is the length of the take
// behind pieces[i]. Half of the 0.05 s fade is 25 ms; it shrinks to the audio the piece's take has
// before "from", or to what the previous take has after "to". The first piece starts at 0 in its
// take and on the timeline, so it gets none.
TEST(CompOverlaps, HalfTheFadeUnlessATakeOrTheTimelineHasLess) {
  const std::vector<Piece> pieces = {{"a", 0, 1, 0, 0.05},
                                     {"b", 1, 2, 1, 0.05},     // 25 ms on both sides
                                     {"c", 0.01, 1, 2, 0.05},  // starts 10 ms into its take
                                     {"d", 1, 2, 3, 0.05}};    // c's take ends 5 ms after "to"
  const std::vector<double> seconds = {3, 3, 1.005, 3};
  const auto x = comp_overlaps(pieces, seconds);
  ASSERT_EQ(x.size(), 4u);
  EXPECT_EQ(x[0], 0);
  EXPECT_DOUBLE_EQ(x[1], 0.025);
  EXPECT_DOUBLE_EQ(x[2], 0.01);
  // 1.005 - 1 is not exact in binary, hence the tolerance.
  EXPECT_NEAR(x[3], 0.005, 1e-12);
}

TEST(CompAssembly, PiecesLandAtTheirPlaceWithSilenceBetween) {
  const std::vector<float> a(48000, 0.5F);
  const std::vector<float> b(48000, 0.25F);
  // One piece at 2 s: two seconds of silence, then the piece.
  const std::vector<Piece> one = {{"a", 0.25, 0.75, 2, 0}};
  // Takes run parallel to the pieces, one span for each piece. The spans only view the vectors,
  // which have to outlive the call.
  const std::vector<std::span<const float>> takes_one = {a};
  const auto single = assemble_comp(one, takes_one, comp_overlaps(one, std::vector<double>{1}));
  ASSERT_EQ(single.size(), 96000u + 24000u);
  EXPECT_EQ(single[95999], 0.0F);
  EXPECT_EQ(single[96000], 0.5F);
  EXPECT_EQ(single.back(), 0.5F);

  // A gap between two pieces stays silent; each fades over round(2 x 48000) samples.
  const std::vector<Piece> gap = {{"a", 0.1, 0.5, 0, 0}, {"b", 0.1, 0.5, 0.6, 0.02}};
  const std::vector<std::span<const float>> takes_two = {a, b};
  // Only b asks for a fade: half of 20 ms gives an overlap of 10 ms, which lengthens a's tail and
  // b's head alike although the two never meet.
  const auto x = comp_overlaps(gap, std::vector<double>{1, 1});
  const auto comp = assemble_comp(gap, takes_two, x);
  // a: [0.1, 0.51] s of its take at 0; b: [0.09, 0.5] s of its take at 0.59 s.
  ASSERT_EQ(comp.size(), 48000u);
  // a's audio ends at 0.41 s, sample 19680, and its fade covers the last 960 samples (20 ms), so
  // this is the last sample at full level.
  EXPECT_EQ(comp[19680 - 960 - 1], 0.5F);
  EXPECT_LT(comp[19679], 0.01F);
  EXPECT_EQ(comp[19680], 0.0F);
  // b's audio starts at 0.59 s, sample 28320. The sample before it is still silent, the first is
  // close to zero, and full level is reached 960 samples later.
  EXPECT_EQ(comp[28319], 0.0F);
  EXPECT_LT(comp[28320], 0.01F);
  EXPECT_EQ(comp[28320 + 960], 0.25F);
}

TEST(CompAssembly, AlikeSignalsKeepTheirLevelAndUnrelatedOnesTheirPower) {
  // The same tone on both sides of a 50 ms join: likeness 1, the level stays.
  const std::vector<float> tone = comp_sine(96000, 200, 0.5);
  const std::vector<Piece> alike = {{"a", 0, 1, 0, 0}, {"a", 1, 2, 1, 0.05}};
  // Both pieces cut the same take, so its span is given twice. The second continues where the
  // first stops, which makes the right result the tone itself, sample for sample.
  const std::vector<std::span<const float>> same = {tone, tone};
  const auto joined = assemble_comp(alike, same, comp_overlaps(alike, std::vector<double>{2, 2}));
  // 25 ms on either side of the join at 1 s is 1200 samples each way, the whole crossfade.
  for (std::size_t i = 48000 - 1200; i < 48000 + 1200; ++i) {
    EXPECT_NEAR(joined[i], tone[i], 1e-5) << i;
  }
  // Two unrelated noises: likeness near 0, the power through the join stays.
  std::vector<float> n1(96000), n2(96000);
  std::uint32_t seed = 1;
  // A fixed seed gives the same noise on every run. The top 24 bits fit a float exactly and scale
  // to -0.5 up to, but not including, 0.5.
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1 << 24) - 0.5F;
  };
  for (auto& v : n1) v = next();
  for (auto& v : n2) v = next();
  const std::vector<Piece> unrelated = {{"a", 0, 1, 0, 0}, {"b", 1, 2, 1, 0.05}};
  const std::vector<std::span<const float>> pair = {n1, n2};
  const auto mixed = assemble_comp(unrelated, pair, comp_overlaps(unrelated, std::vector<double>{2, 2}));
  const auto power = [](std::span<const float> x) {
    double sum = 0;
    for (const float v : x) sum += static_cast<double>(v) * v;
    return sum / static_cast<double>(x.size());
  };
  const double join_power = power(std::span(mixed).subspan(48000 - 1200, 2400));
  // The reference is the mean power of both noises, taken from stretches clear of the join:
  // samples 40000 to 44799 and 52000 to 56799, while the join covers 46800 to 49199.
  const double around = (power(std::span(n1).subspan(40000, 4800)) + power(std::span(n2).subspan(52000, 4800))) / 2;
  EXPECT_NEAR(join_power / around, 1.0, 0.1);
  // With an equal-gain curve the power would have dropped by about a quarter over the join.
}

// Line L1 has two takes of one second, one at 48 kHz and one at 44.1 kHz that has to be converted;
// L2's take serves as one of the wrong line.
struct CompCommand : ::testing::Test {
  CompCommand() {
    studio = testing::folder_studio(project.temp.path(), test::real_ffmpeg());
    testing::write_project_record(project.temp.path(), "film-1");
    fs::create_directories(project.takes());
    project.temp.write(project.takes() / "L1-t1.wav", encode_wav24(std::vector<float>(48000, 0.5F), 48000));
    project.temp.write(project.takes() / "L1-t2.wav", encode_wav24(comp_sine(44100, 441, 0.5, 44100), 44100));
    project.temp.write(project.takes() / "L2-t1.wav", encode_wav24(std::vector<float>(4800, 0.1F), 48000));
    harness.state().manage(studio);
  }
  // Fills in what a case leaves out, so each case names just the arguments it is about. The id is
  // always overwritten.
  Json comp(Json args) {
    args["id"] = "film-1";
    if (!args.contains("line")) args["line"] = "L1";
    if (!args.contains("parts")) args["parts"] = Json::array();
    return testing::reply_json(harness.invoke("render_comp", std::move(args)));
  }
  // The image is a view into the local bytes; the samples are returned as a vector of their own.
  std::vector<float> stored(const std::string& name) const {
    const std::string bytes = read_existing_file(project.takes() / name).value();
    const auto image = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return wav_samples_f32(image, parse_wav(image).value());
  }
  takes_test::Project project;
  std::shared_ptr<Studio> studio;
  testing::InvokeHarness harness;
};

TEST_F(CompCommand, StoresACompAt48kHzWithItsPartsAndOrigin) {
  const Json recipe = parse(R"([{"take":"L1-t1.wav","from":0,"to":0.5,"at":0,"fade":0},)"
                            R"({"take":"L1-t2.wav","from":0.5,"to":1.0005,"at":0.5,"fade":0.02}])");
  // Only the first take is named as a part, yet the stored parts must also list the second, which
  // the recipe uses. Its "to" of 1.0005 s lies half a millisecond past the end of the take and is
  // still accepted.
  const Json reply = comp({{"recipe", recipe}, {"origin", 12.5}, {"parts", {"L1-t1.wav"}}});
  ASSERT_TRUE(reply.contains("ok")) << reply;
  const Json& meta = reply["ok"]["meta"];
  EXPECT_EQ(reply["ok"]["file"], "L1-t3.wav");
  EXPECT_EQ(meta["filmStart"], 12.5);
  EXPECT_EQ(meta["kind"], "comp");
  EXPECT_EQ(meta["clock"], "none");
  EXPECT_EQ(meta["parts"], parse(R"(["L1-t1.wav","L1-t2.wav"])"));
  EXPECT_EQ(meta["recipe"], parse(R"([{"take":"L1-t1.wav","from":0.0,"to":0.5,"at":0.0,"fade":0.0},)"
                                  R"({"take":"L1-t2.wav","from":0.5,"to":1.0005,"at":0.5,"fade":0.02}])"));
  const std::vector<float> samples = stored("L1-t3.wav");
  // a's tail reaches 10 ms past 0.5 s; the 44.1 kHz piece ends at its take's end.
  EXPECT_EQ(samples.size(), 48000u);
  EXPECT_NEAR(samples[100], 0.5F, 1e-6);
  // The converted tone is a 441 Hz sine at 48 kHz.
  const std::size_t at = 36000;
  EXPECT_NEAR(samples[at], 0.5 * std::sin(2 * M_PI * 441 * at / 48000.0), 0.01);
  // No file with a leading dot may stay behind among the takes.
  for (const auto& name : testing::folder_names(project.takes())) {
    EXPECT_FALSE(name.starts_with(".")) << name;
  }
}

TEST_F(CompCommand, RefusalsComeInTheirOrder) {
  struct Case {
    Json args;
    Json answer;
  };
  const auto invalid = [](const std::string& detail) {
    return takes_test::refused(ErrorCode::RequestInvalid, detail);
  };
  const Json piece = parse(R"({"take":"L1-t1.wav","from":0,"to":0.5,"at":0,"fade":0})");
  // The first piece ends at 0.5 s, so a second at 0.49 overlaps it by 10 ms and one at 0.5 just
  // touches it.
  const auto two = [&](double second_at) {
    Json later = piece;
    later["at"] = second_at;
    return Json::array({piece, later});
  };
  // 2 ms past the end of a one-second take is refused, unlike the half millisecond in the test
  // above.
  const Json far = parse(R"([{"take":"L1-t1.wav","from":0,"to":1.002,"at":0,"fade":0}])");
  // L2-t1.wav exists but belongs to another line, whereas L1-t7.wav has a name of the right line
  // and no file; the two get different errors.
  for (const Case& c : std::vector<Case>{
           {{{"line", "L9"}, {"recipe", Json::array({piece})}}, takes_test::refused(ErrorCode::TakeLineMissing)},
           {{{"recipe", Json::array()}}, invalid("an empty comp")},
           {{{"recipe", two(0.49)}}, invalid("comp pieces overlap")},
           {{{"recipe", Json::array({piece})}, {"parts", {"L2-t1.wav"}}},
            invalid("comp part L2-t1.wav is not of line L1")},
           {{{"recipe", parse(R"([{"take":"L1-t1.wav","from":0,"to":0.5,"at":0,"fade":0.06}])")}},
            invalid("comp piece 0..0.5 -> 0 (fade 0.06)")},
           {{{"recipe", Json::array({piece})}, {"parts", {"L1-t7.wav"}}},
            Json{{"err", {{"code", "take.missing"}, {"params", {{"take", "L1-t7.wav"}}}}}}},
           {{{"recipe", far}},
            Json{{"err", {{"code", "comp.beyondEnd"},
                          {"params", {{"from", 0.0}, {"to", 1.002}, {"take", "L1-t1.wav"}, {"seconds", 1.0}}}}}}},
       }) {
    EXPECT_EQ(comp(c.args), c.answer) << c.args;
  }
  // Pieces that touch are accepted; an extra key refuses the recipe.
  EXPECT_TRUE(comp({{"recipe", two(0.5)}}).contains("ok"));
  Json extra = piece;
  extra["gain"] = 1;
  const Json refused = comp({{"recipe", Json::array({extra})}});
  ASSERT_TRUE(refused.contains("err"));
  // The wording of this refusal is left open; it only has to mention the recipe.
  EXPECT_NE(compact(refused).find("recipe"), std::string::npos) << refused;
}

TEST_F(CompCommand, AConversionNeedsTheTool) {
  studio = testing::folder_studio(project.temp.path(), Result<fs::path>(Unexpected(error_new(ErrorCode::FfmpegMissing))));
  // A second harness is needed because the fixture's own already manages a studio with the real
  // tool. Both studios use the same project folder, so the 44.1 kHz take is there and the missing
  // tool is the sole obstacle.
  testing::InvokeHarness bare;
  bare.state().manage(studio);
  const Json recipe = parse(R"([{"take":"L1-t2.wav","from":0,"to":0.5,"at":0,"fade":0}])");
  const Json reply = testing::reply_json(bare.invoke(
      "render_comp", {{"id", "film-1"}, {"line", "L1"}, {"recipe", recipe}, {"parts", Json::array()}}));
  EXPECT_EQ(reply, (Json{{"err", {{"code", "ffmpeg.missing"}}}}));
}

}  // namespace
}  // namespace dubdesk
