// The bed decoders of a mix render, run by the real tool: how many start, that none is
// left behind, how a failing film or stem is told, and that the rendered bed is the bed
// the page hears through bed_audio.
#include "export/bed_decoders.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/process/pipe_writer.hpp"
#include "core/process/scratch_folder.hpp"
#include "ffmpeg/probe.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "library/studio.hpp"
#include "mix/bed_audio.hpp"
#include "mix/mix_render.hpp"
#include "support/media_files.hpp"

namespace dubdesk::bed_decoders_test {
namespace {

namespace fs = std::filesystem;

class Collect : public ByteSink {
 public:
  tl::expected<void, std::error_code> write_all(std::span<const std::uint8_t> bytes) override {
    this->bytes.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return {};
  }
  std::string bytes;
};

bool gone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

std::vector<pid_t> pids_of(const BedDecoders& decoders) {
  std::vector<pid_t> pids;
  for (const Child& child : decoders.children) pids.push_back(child.pid());
  return pids;
}

class BedDecoding : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = test::real_ffmpeg();
    ASSERT_FALSE(tool_.empty());
  }

  // A render plan of the project folder's picture with the given bed.
  MixRenderPlan plan_of(std::optional<Shape> shape, Layout layout = Layout::Stereo) {
    MixRenderPlan plan;
    plan.clips.layout = layout;
    plan.clips.bed = PlanBed{.shape = std::move(shape)};
    plan.media = project() / "picture.mp4";
    auto probe = probe_media(tool_, plan.media);
    EXPECT_TRUE(probe) << error_text(probe.error());
    if (probe) plan.probe = *probe;
    return plan;
  }

  fs::path project() const { return scratch_ / "p"; }

  void make_stems(double seconds, double effects_seconds) {
    testing::make_stem(tool_, project() / "stems" / "original-music.flac", seconds, 220);
    testing::make_stem(tool_, project() / "stems" / "original-effects.flac", effects_seconds, 3000);
    testing::make_stem(tool_, project() / "stems" / "original-voice.flac", seconds, 1000);
  }

  // The render of the bed alone, with the decoders' outcome.
  struct Rendered {
    Result<std::int64_t> frames;
    std::string bytes;
    bool clean;
  };
  Rendered render(const MixRenderPlan& plan) {
    auto decoders = open_stem_decoders(tool_, project(), plan);
    EXPECT_TRUE(decoders && *decoders);
    const std::vector<pid_t> pids = pids_of(**decoders);
    Collect sink;
    auto frames = render_mix(plan.clips, project() / "processed", (*decoders)->reader.get(), 0,
                             sink, [](double) {});
    const bool clean = wait_decoders(std::move(**decoders));
    for (pid_t pid : pids) EXPECT_TRUE(gone(pid)) << pid;
    return {std::move(frames), std::move(sink.bytes), clean};
  }

  fs::path tool_;
  test::ScratchFolder scratch_;
};

Shape blend(double voice) {
  return Shape{.sep = SepPlan{{{0, 1.0}}, 1.0, 1.0, voice}, .band = std::nullopt};
}

TEST_F(BedDecoding, StartsOneDecoderPerSourceAndLeavesNoneBehind) {
  testing::make_offset_film(tool_, project() / "picture.mp4", 1, 0);
  make_stems(1, 1);
  struct Case {
    std::string name;
    std::optional<Shape> shape;
    std::size_t decoders;
  };
  const std::vector<Case> cases = {
      {"the plain bed", std::nullopt, 1},
      {"only a band", Shape{.sep = std::nullopt, .band = std::vector<Knot>{{0, -6.0}}}, 1},
      {"without the voice", blend(0), 3},
      {"with the voice", blend(0.5), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MixRenderPlan plan = plan_of(c.shape);
    {
      auto opened = open_stem_decoders(tool_, project(), plan);
      ASSERT_TRUE(opened && *opened);
      EXPECT_EQ((*opened)->children.size(), c.decoders);
      // Dropped unread: every child is killed and reaped.
      const std::vector<pid_t> pids = pids_of(**opened);
      opened = std::optional<BedDecoders>();
      for (pid_t pid : pids) EXPECT_TRUE(gone(pid)) << pid;
    }
    const Rendered rendered = render(plan);
    ASSERT_TRUE(rendered.frames) << error_text(rendered.frames.error());
    EXPECT_TRUE(rendered.clean);
    EXPECT_NEAR(*rendered.frames, 48000, 1100);  // the coder's last frame may run over
  }
  // No bed to decode.
  MixRenderPlan muted = plan_of(std::nullopt);
  muted.clips.bed->mute = true;
  EXPECT_FALSE(*open_stem_decoders(tool_, project(), muted));
  muted.clips.bed.reset();
  EXPECT_FALSE(*open_stem_decoders(tool_, project(), muted));
  // The tool's remembered error.
  const auto missing = open_stem_decoders(Unexpected(error_new(ErrorCode::FfmpegMissing)),
                                          project(), plan_of(std::nullopt));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ErrorCode::FfmpegMissing);
  const auto spawn = open_stem_decoders(fs::path("/nonexistent/ffmpeg"), project(), plan_of(std::nullopt));
  ASSERT_FALSE(spawn);
  EXPECT_EQ(spawn.error().code, ErrorCode::FfmpegSpawn);
}

TEST_F(BedDecoding, AFailingFilmOrStemIsNoCleanBed) {
  testing::make_offset_film(tool_, project() / "picture.mp4", 3, 0);
  struct Case {
    std::string name;
    double effects_seconds;  // 0: no stems made
    bool damage_music;
    bool film_fails;
    std::string error;  // of the render; empty when it succeeds
    std::optional<bool> clean;  // none: a render stopped early may leave the film's decoder
                                // writing into a closed pipe
  };
  const std::vector<Case> cases = {
      {"stems of the film's length", 3, false, false, "", true},
      {"a truncated stem", 1, false, false,
       R"(mix.bedUnreadable {"detail":"the effects stem ends before the film"})",
       true},
      {"a damaged stem", 3, true, false,
       R"(mix.bedUnreadable {"detail":"the decoder of original-music.flac failed"})",
       std::nullopt},
      {"stems never made", 0, false, false,
       R"(mix.bedUnreadable {"detail":"the decoder of original-music.flac failed"})",
       std::nullopt},
      {"a film that does not decode", 3, false, true, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(project() / "stems");
    if (c.effects_seconds > 0) make_stems(3, c.effects_seconds);
    if (c.damage_music) {
      std::string bytes(100000, '\x55');
      std::memcpy(bytes.data(), "fLaC", 4);
      scratch_.write("p/stems/original-music.flac", bytes);
    }
    MixRenderPlan plan = plan_of(blend(0));
    if (c.film_fails) {
      // The probe of a good film over a file the decoder cannot read.
      scratch_.write("p/broken.mp4", std::string(5000, 'x'));
      plan.media = project() / "broken.mp4";
    }
    const Rendered rendered = render(plan);
    if (c.error.empty()) {
      ASSERT_TRUE(rendered.frames) << error_text(rendered.frames.error());
    } else {
      ASSERT_FALSE(rendered.frames);
      EXPECT_EQ(error_text(rendered.frames.error()), c.error);
    }
    if (c.clean) EXPECT_EQ(rendered.clean, *c.clean);
  }
}

TEST_F(BedDecoding, AStemAtAnotherRateIsResampled) {
  testing::make_offset_film(tool_, project() / "picture.mp4", 3, 0);
  make_stems(3, 3);
  testing::make_stem(tool_, project() / "stems" / "original-music.flac", 3, 220, 44100);
  // The music alone: read at 44.1 kHz as if at 48 kHz it would end 0.24 s early and play
  // too fast.
  const Rendered rendered =
      render(plan_of(Shape{.sep = SepPlan{{{0, 1.0}}, 1.0, 0.0, 0.0}, .band = std::nullopt}));
  ASSERT_TRUE(rendered.frames) << error_text(rendered.frames.error());
  ASSERT_GE(*rendered.frames, 143000);
  std::vector<float> samples(static_cast<std::size_t>(*rendered.frames) * 2);
  std::memcpy(samples.data(), rendered.bytes.data(), samples.size() * 4);
  // Rising zero crossings of the left channel over the last two seconds: 220 a second.
  int crossings = 0;
  for (std::size_t f = 48000; f + 1 < 143000; ++f) {
    if (samples[2 * f] <= 0 && samples[2 * (f + 1)] > 0) ++crossings;
  }
  EXPECT_NEAR(crossings, 220 * 95000 / 48000, 3);
}

TEST_F(BedDecoding, AnExportsSequenceFeedsAnEncoder) {
  testing::make_offset_film(tool_, project() / "picture.mp4", 2, -0.1);
  const MixRenderPlan plan = plan_of(std::nullopt);
  const fs::path raw = scratch_ / "mix.f32";
  auto encoder = FfmpegRun(tool_, {"-y", "-loglevel", "error", "-f", "f32le", "-ar", "48000", "-ac",
                                   "2", "-i", "pipe:0", "-f", "f32le", raw.string()})
                     .spawn(ChildStream::Pipe, ChildStream::Null);
  ASSERT_TRUE(encoder) << error_text(encoder.error());
  auto decoders = open_stem_decoders(tool_, project(), plan);
  ASSERT_TRUE(decoders && *decoders);
  PipeWriter input = pipe_writer(std::move(encoder->input));
  const auto frames = render_mix(plan.clips, project() / "processed", (*decoders)->reader.get(),
                                 96000, input, [](double) {});
  close_pipe_writer(input);
  EXPECT_TRUE(wait_decoders(std::move(**decoders)));
  const auto encoded = encoder->wait();
  ASSERT_TRUE(frames) << error_text(frames.error());
  ASSERT_TRUE(encoded);
  EXPECT_EQ(*encoded, 0);
  // Every frame went through the buffer unchanged: the encoder's copy is the render's
  // bytes, and the minimum length holds the film's two seconds however long its sound.
  ASSERT_GE(*frames, 96000);
  std::string copied(fs::file_size(raw), '\0');
  std::ifstream(raw, std::ios::binary).read(copied.data(), static_cast<std::streamsize>(copied.size()));
  auto again = open_stem_decoders(tool_, project(), plan);
  ASSERT_TRUE(again && *again);
  Collect sink;
  ASSERT_TRUE(render_mix(plan.clips, project() / "processed", (*again)->reader.get(), 96000, sink,
                         [](double) {}));
  EXPECT_TRUE(wait_decoders(std::move(**again)));
  EXPECT_EQ(copied.size(), static_cast<std::size_t>(*frames) * 8);
  EXPECT_TRUE(copied == sink.bytes);
}

TEST_F(BedDecoding, TheRenderedBedIsTheBedAudioOfTheSameSpan) {
  const Shape shaped{.sep = SepPlan{{{0, 0.0}, {96000, 1.0}}, 0.5, 0.25, 0.75},
                     .band = std::vector<Knot>{{24000, 0.0}, {72000, -12.0}}};
  // The render aligns the sound by the probe's stream starts, the bed audio by the decoded
  // timestamps: both must place a late and an early sound alike.
  for (double offset : {0.0, 0.25, -0.1}) {
    SCOPED_TRACE(offset);
    fs::remove_all(project());
    testing::make_offset_film(tool_, project() / "picture.mp4", 3, offset);
    scratch_.write("p/project.json", "{}");
    make_stems(3, 3);
    const Studio studio(scratch_ / "settings.json", scratch_.path(), Result<fs::path>(tool_),
                        scratch_.path());
    for (const std::optional<Shape>& shape : {std::optional<Shape>(), std::optional<Shape>(shaped)}) {
      SCOPED_TRACE(shape ? "shaped" : "plain");
      const Rendered rendered = render(plan_of(shape));
      ASSERT_TRUE(rendered.frames) << error_text(rendered.frames.error());
      for (std::int64_t from : {100L, 30000L, 70000L}) {
        const std::int64_t len = 20000;
        auto span = bed_audio(studio, "p", from, len, "stereo", shape);
        ASSERT_TRUE(span) << error_text(span.error());
        const std::string expected = rendered.bytes.substr(static_cast<std::size_t>(from) * 8, len * 8);
        ASSERT_EQ(span->size(), expected.size());
        std::vector<float> got(len * 2);
        std::vector<float> want(len * 2);
        std::memcpy(got.data(), span->data(), span->size());
        std::memcpy(want.data(), expected.data(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i]) << from << " " << i;
      }
    }
  }
}

}  // namespace
}  // namespace dubdesk::bed_decoders_test
