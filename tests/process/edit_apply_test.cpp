// Rendering edit lists on a take held in memory: ramps, fades, cuts and their joins, and
// the stretches the real tool processes.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "audio_file/wav24.hpp"
#include "process/edit_apply.hpp"
#include "process/edit_cuts.hpp"
#include "process/edit_stretch.hpp"
#include "process/process_fixture.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

constexpr float kQuantum = 1.0F / (1 << 22);  // within one step of the 24-bit take

std::vector<float> flat_take(std::size_t n, float value) { return std::vector<float>(n, value); }

// Sample i holds a value that tells its position: (i % 1000) / 2000.
std::vector<float> numbered(std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(i % 1000) / 2000.0F;
  return x;
}

Edit edit_of(EditOp op, double from, double to, double db = 0) {
  Edit edit;
  edit.op = op;
  edit.from = from;
  edit.to = to;
  edit.db = db;
  return edit;
}

struct EditRender : ::testing::Test {
  Result<EditedTake> render(const std::vector<float>& take, std::vector<Edit> edits,
                            std::uint32_t rate = 48000) {
    return apply_edits(encode_wav24(take, rate), edits, std::nullopt, temp.path());
  }
  std::vector<float> rendered(const std::vector<float>& take, std::vector<Edit> edits) {
    auto result = render(take, std::move(edits));
    EXPECT_TRUE(result) << (result ? "" : error_text(result.error()));
    return result ? result->samples : std::vector<float>();
  }
  testing::TempFolder temp;
};

TEST(EditRamp, WeightsRiseOverAtMostHalfTheStretch) {
  EXPECT_DOUBLE_EQ(edit_ramp_weight(0, 1, 240), 0.5);
  // 10 samples ramp over 5 on each side and never reach full strength.
  std::vector<double> ten;
  for (std::size_t j = 0; j < 10; ++j) ten.push_back(edit_ramp_weight(j, 10, 240));
  for (std::size_t j = 0; j < 5; ++j) {
    EXPECT_DOUBLE_EQ(ten[j], ten[9 - j]);
    EXPECT_DOUBLE_EQ(ten[j], 0.5 - 0.5 * std::cos(M_PI * (j + 0.5) / 5));
  }
  EXPECT_LT(ten[4], 1.0);
  // Over 480 samples the ramps meet in the middle just short of full strength; from 481
  // on the full strength is reached 240 samples in, and left 240 before the end.
  EXPECT_DOUBLE_EQ(edit_ramp_weight(240, 480, 240), edit_ramp_weight(239, 480, 240));
  EXPECT_GT(edit_ramp_weight(240, 480, 240), 0.99998);
  for (const std::size_t count : {481, 4800}) {
    EXPECT_LT(edit_ramp_weight(239, count, 240), 1.0) << count;
    EXPECT_EQ(edit_ramp_weight(240, count, 240), 1.0) << count;
    EXPECT_EQ(edit_ramp_weight(count - 241, count, 240), 1.0) << count;
    EXPECT_LT(edit_ramp_weight(count - 240, count, 240), 1.0) << count;
  }
}

TEST_F(EditRender, GainMuteAndBreathScaleTheirStretchWithTheRamp) {
  const std::vector<float> take = flat_take(48000, 0.5F);
  // A one-sample mute halves its sample.
  auto muted = rendered(take, {edit_of(EditOp::Mute, 100 / 48000.0, 101 / 48000.0)});
  EXPECT_NEAR(muted[100], 0.25F, kQuantum);
  EXPECT_NEAR(muted[99], 0.5F, kQuantum);
  EXPECT_NEAR(muted[101], 0.5F, kQuantum);
  // -6.0206 dB over 0.1 s: full strength 240 samples in, untouched outside.
  const double half_db = 20 * std::log10(0.5);
  for (const EditOp op : {EditOp::Gain, EditOp::Breath}) {
    auto gained = rendered(take, {edit_of(op, 0.1, 0.2, half_db)});
    EXPECT_NEAR(gained[4799], 0.5F, kQuantum);
    EXPECT_GT(gained[4800 + 200], 0.25F + 1e-3F);
    EXPECT_NEAR(gained[4800 + 240], 0.25F, kQuantum);
    EXPECT_NEAR(gained[9600 - 241], 0.25F, kQuantum);
    EXPECT_NEAR(gained[9600], 0.5F, kQuantum);
  }
}

TEST_F(EditRender, EditsOutsideTheTakeOrEmptyAfterRoundingChangeNothing) {
  const std::vector<float> take = numbered(4800);
  // Starting at the take's end, and a stretch that rounds to nothing.
  EXPECT_EQ(rendered(take, {edit_of(EditOp::Mute, 0.1, 0.1005), edit_of(EditOp::Cut, 0.1, 0.1005),
                            edit_of(EditOp::Mute, 0.05, 0.05001)}),
            rendered(take, {}));
}

TEST_F(EditRender, FadesSilenceBeyondTheirStretch) {
  const std::vector<float> take = flat_take(4800, 0.5F);
  auto in = rendered(take, {edit_of(EditOp::FadeIn, 0.01, 0.02)});
  EXPECT_EQ(in[479], 0.0F);
  EXPECT_EQ(in[480], 0.0F);
  EXPECT_NEAR(in[480 + 240], 0.25F, kQuantum);
  EXPECT_NEAR(in[960], 0.5F, kQuantum);
  auto out = rendered(take, {edit_of(EditOp::FadeOut, 0.01, 0.02)});
  EXPECT_NEAR(out[479], 0.5F, kQuantum);
  EXPECT_NEAR(out[480], 0.5F * 479 / 480, kQuantum);
  EXPECT_EQ(out[959], 0.0F);
  EXPECT_EQ(out[960], 0.0F);
  EXPECT_EQ(out[4799], 0.0F);
}

TEST(EditCuts, KeptRangesMergeOverlappingAndTouchingCuts) {
  EXPECT_EQ(kept_ranges({{50, 60}, {10, 20}, {15, 30}, {30, 40}}, 100),
            (std::vector<SampleRange>{{0, 10}, {40, 50}, {60, 100}}));
  EXPECT_EQ(kept_ranges({{0, 10}, {90, 120}}, 100), (std::vector<SampleRange>{{10, 90}}));
  EXPECT_TRUE(kept_ranges({{0, 60}, {40, 100}}, 100).empty());
}

TEST(EditCuts, JoinsReadAtMostTheRampTheGapAndHalfOfEitherSide) {
  struct Case {
    SampleRange before, after;
    std::size_t overlap;
  };
  for (const Case& c : std::vector<Case>{
           {{0, 10000}, {10003, 20000}, 3},    // a cut shorter than the ramp
           {{0, 10000}, {12000, 20000}, 240},  // a long cut
           {{0, 100}, {5000, 20000}, 50},      // a short kept stretch before
           {{0, 10000}, {10500, 10501}, 0},    // one kept sample
       }) {
    EXPECT_EQ(join_overlap(c.before, c.after, 240), c.overlap);
  }
}

TEST_F(EditRender, CutsAreRemovedAndJoinedWithEqualPowerCrossfades) {
  const std::vector<float> take = numbered(48000);
  // A long cut in the middle: the result keeps the sum of the kept lengths, and around the
  // join reads 240 samples of the removed audio on either side.
  auto joined = render(take, {edit_of(EditOp::Cut, 0.5, 0.6)});
  ASSERT_TRUE(joined);
  const std::vector<float>& out = joined->samples;
  ASSERT_EQ(out.size(), 48000u - 4800u);
  EXPECT_EQ(joined->head_seconds, 0.0);
  for (std::size_t j = 0; j < 480; ++j) {
    const double theta = (j + 0.5) / 480 * M_PI / 2;
    const float expected = static_cast<float>(std::cos(theta)) * take[24000 - 240 + j] +
                           static_cast<float>(std::sin(theta)) * take[28800 - 240 + j];
    EXPECT_NEAR(out[24000 - 240 + j], expected, 2 * kQuantum) << j;
  }
  EXPECT_NEAR(out[24000 - 241], take[24000 - 241], kQuantum);
  EXPECT_NEAR(out[24000 + 240], take[28800 + 240], kQuantum);
  // Two overlapping cuts remove their union once; the positions of later edits stay on the
  // take's own timeline.
  auto merged = rendered(take, {edit_of(EditOp::Cut, 0.5, 0.6), edit_of(EditOp::Cut, 0.55, 0.7),
                                edit_of(EditOp::Mute, 0.8, 1.0)});
  ASSERT_EQ(merged.size(), 48000u - 9600u);
  EXPECT_EQ(merged[43200 - 9600], 0.0F);
  EXPECT_NEAR(merged[38400 - 9600 - 1], take[38399], kQuantum);
}

TEST_F(EditRender, ACutAtTheStartMovesTheHeadAndCutsOfEverythingAreEmpty) {
  const std::vector<float> take = numbered(48000);
  auto head = render(take, {edit_of(EditOp::Cut, 0, 0.25), edit_of(EditOp::Cut, 0.9, 1.0)});
  ASSERT_TRUE(head);
  EXPECT_EQ(head->head_seconds, 0.25);
  ASSERT_EQ(head->samples.size(), 48000u - 12000u - 4800u);
  EXPECT_NEAR(head->samples.front(), take[12000], kQuantum);
  EXPECT_NEAR(head->samples.back(), take[43199], kQuantum);
  auto empty = render(take, {edit_of(EditOp::Cut, 0, 0.6), edit_of(EditOp::Cut, 0.5, 1.0)});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().code, ErrorCode::EditEmpty);
}

TEST_F(EditRender, AnEditMayEndAtMostOneMillisecondAfterTheTake) {
  const std::vector<float> take = flat_take(48000, 0.5F);
  auto clamped = render(take, {edit_of(EditOp::Mute, 0.9, 1.0005)});
  ASSERT_TRUE(clamped);
  EXPECT_EQ(clamped->samples.size(), 48000u);
  EXPECT_EQ(clamped->samples[46000], 0.0F);
  EXPECT_GT(clamped->samples[47999], 0.0F);  // the mute ramps out at the take's last sample
  auto beyond = render(take, {edit_of(EditOp::Gain, 0.5, 0.6, -3), edit_of(EditOp::Mute, 0.9, 1.002)});
  ASSERT_FALSE(beyond);
  EXPECT_EQ(serialize_app_error(beyond.error()),
            (Json{{"code", "edit.beyondEnd"},
                  {"params", {{"from", 0.9}, {"to", 1.002}, {"seconds", 1.0}}}}));
}

TEST_F(EditRender, WithoutTheToolOnlyDeclickAndHealFail) {
  const std::vector<float> take = flat_take(48000, 0.5F);
  for (const EditOp op : {EditOp::Gain, EditOp::Mute, EditOp::Cut, EditOp::Breath,
                          EditOp::FadeIn, EditOp::FadeOut}) {
    EXPECT_TRUE(render(take, {edit_of(op, 0.1, 0.2, -3)})) << static_cast<int>(op);
  }
  for (const EditOp op : {EditOp::Declick, EditOp::Heal}) {
    Edit edit = edit_of(op, 0.1, 0.2, -3);
    edit.lo = 100;
    edit.hi = 200;
    auto failed = render(take, {edit});
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, ErrorCode::EditNeedsFfmpeg);
  }
}

TEST(EditStretch, HealFilterScalesTheBandsBinsAndKeepsTheLength) {
  EXPECT_EQ(heal_filter_text(4000, 8000, -12, 48000),
            "apad=pad_len=1536,afftfilt=real='re*if(between(b,170,342),0.25118864,1)':"
            "imag='im*if(between(b,170,342),0.25118864,1)':win_size=2048:overlap=0.75,"
            "atrim=start_sample=1536");
}

// Declick and heal through the real tool.
struct RealStretch : test::RealProcess {
  // The lag (in samples, within ±40) at which the result matches the take best.
  static int best_lag(const std::vector<float>& take, const std::vector<float>& out,
                      std::size_t from, std::size_t to) {
    int best = 0;
    double least = INFINITY;
    for (int lag = -40; lag <= 40; ++lag) {
      double error = 0;
      for (std::size_t i = from; i < to; ++i) {
        const double d = out[i] - take[static_cast<std::size_t>(static_cast<long>(i) + lag)];
        error += d * d;
      }
      if (error < least) {
        least = error;
        best = lag;
      }
    }
    return best;
  }
};

TEST_F(RealStretch, StretchesNearTheTakeStartComeBackAligned) {
  std::vector<float> take(48000);
  for (std::size_t i = 0; i < take.size(); ++i) {
    take[i] = static_cast<float>(0.4 * std::sin(2 * M_PI * 150 * i / 48000.0));
  }
  const std::string wav = encode_wav24(take, 48000);
  Edit declick = edit_of(EditOp::Declick, 0.01, 0.08);
  Edit heal = edit_of(EditOp::Heal, 0.02, 0.09, -24);
  heal.lo = 4000;
  heal.hi = 8000;
  for (const Edit& edit : {declick, heal}) {
    auto result = apply_edits(wav, std::vector<Edit>{edit}, tool, scratch.path());
    ASSERT_TRUE(result) << error_text(result.error());
    ASSERT_EQ(result->samples.size(), take.size());
    EXPECT_EQ(best_lag(take, result->samples, 1000, 4000), 0) << static_cast<int>(edit.op);
  }
  // Away from the take's start, where the filters have settled, a clean low tone passes both
  // nearly unchanged; the heal passes it so from the start on.
  Edit inner = edit_of(EditOp::Declick, 0.3, 0.4);
  for (const Edit& edit : {inner, heal}) {
    auto result = apply_edits(wav, std::vector<Edit>{edit}, tool, scratch.path());
    ASSERT_TRUE(result) << error_text(result.error());
    const std::size_t from = edit_sample_position(edit.from, 48000);
    const std::size_t to = edit_sample_position(edit.to, 48000);
    for (std::size_t i = from; i < to; i += 97) {
      EXPECT_NEAR(result->samples[i], take[i], 0.02) << i << " op " << static_cast<int>(edit.op);
    }
  }
  // The scratch files are gone.
  for (const auto& entry : fs::directory_iterator(scratch.path())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".edit-")) << entry.path();
  }
}

}  // namespace
}  // namespace dubdesk
