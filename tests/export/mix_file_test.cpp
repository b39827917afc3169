// The mix rendered to its float work file over real project folders: the programme's
// length in samples, when the room-tone fill is made, the file the render writes (read back
// by the real tool), and the failures that stop it.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "auto/catalogue.hpp"
#include "export/mix_file.hpp"
#include "export/plan_fixture.hpp"
#include "session/project_bundle.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::MediaShelf;

// The two ends of the sample count. A duration too large for 64 bits, or infinite, must come out
// as one of these, since converting such a double straight to an integer is undefined.
constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLeast = std::numeric_limits<std::int64_t>::min();

TEST(DurationSamples, ReadsTheDurationToTheMillisecond) {
  struct Case {
    double seconds;
    std::int64_t samples;
  };
  // Rounding to milliseconds comes before the conversion to samples: 12.3456 s becomes 12.346 s,
  // and 12.346 × 48000 is 592608, where the unrounded value would give about 592589. In the same
  // way 0.0004 s becomes 0, not 19 samples. A negative duration keeps its sign, and NaN counts as
  // 0.
  const std::vector<Case> cases = {
      {12.3456, 592608},  // "12.346"
      {0, 0},
      {2.0, 96000},
      {0.0004, 0},  // "0.000"
      {-1.5, -72000},
      {std::nan(""), 0},
      {1e300, kMost},
      {-1e300, kLeast},
      {std::numeric_limits<double>::infinity(), kMost},
  };
  for (const Case& c : cases) {
    MixRenderPlan plan;
    plan.duration = c.seconds;
    EXPECT_EQ(duration_samples(plan), c.samples) << c.seconds;
  }
}

// A project folder on disk with the studio that opens it. The order of the members matters: folder
// and studio are initialised from dir, so dir must stay first, and it is then also destroyed last.
struct Project {
  testing::TempFolder dir;
  fs::path folder = dir / "film";
  Studio studio{dir / "settings.json", dir.path(), Result<fs::path>(MediaShelf::get().tool),
                dir / "library"};

  // The tone goes to processed/L1.wav, so it has to be made after write_plan_project, with -y to
  // replace a file already there. With with_sound the project also gets a picture with an audio
  // track, which gives the mix a bed to decode.
  explicit Project(bool with_sound = false) {
    testing::write_plan_project(dir, folder);
    // The cue as a 1 s tone, so the mix shows where it sounds.
    EXPECT_TRUE(FfmpegRun(MediaShelf::get().tool,
                          {"-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:d=1",
                           "-c:a", "pcm_s24le", (folder / "processed/L1.wav").string()})
                    .run());
    if (with_sound) MediaShelf::get().copy("sound.mp4", folder / "picture.mp4");
  }
  // Loads the folder anew on each call, because the bundle is moved into the plan. The caller gets
  // its own copy and can change it without touching the project. The false asks for a lenient
  // plan, which accepts a folder that has no picture; a strict one would fail with
  // delivery.noVideo.
  MixRenderPlan plan() const {
    auto bundle = load_project_bundle(folder);
    EXPECT_TRUE(bundle);
    auto made = mix_render_plan(studio, builtin_catalogue(), folder, std::move(*bundle), false,
                                std::nullopt);
    EXPECT_TRUE(made) << error_text(made.error());
    return *made;
  }
};

TEST(RoomToneFillOfMix, IsMadeOnlyForANoiseLimitAndNoBedHeard) {
  const Project project;
  // Quiet noise, 2 s long, that the cases name as the project's room tone. It must exist before
  // the first fill is built.
  ASSERT_TRUE(FfmpegRun(MediaShelf::get().tool,
                        {"-y", "-f", "lavfi", "-i", "anoisesrc=a=0.01:r=48000:d=2", "-c:a",
                         "pcm_s24le", (project.folder / "room-tone.wav").string()})
                  .run());
  const MixRenderPlan base = project.plan();
  ASSERT_FALSE(base.clips.clips.empty());
  struct Case {
    const char* name;
    bool room;
    bool limited;
    std::optional<bool> bed_muted;  // none: no bed
    bool made;
  };
  const std::vector<Case> cases = {
      {"limited, no bed", true, true, std::nullopt, true},
      {"limited, muted bed", true, true, true, true},
      {"limited, bed heard", true, true, false, false},
      {"no noise limit", true, false, std::nullopt, false},
      {"no room tone", false, true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case, so a room or bed taken away in one does not carry over to the
    // next.
    MixRenderPlan plan = base;
    if (!c.room) {
      plan.room.reset();
    } else {
      plan.room = RoomTones{.project_tone = project.folder / "room-tone.wav"};
    }
    // Cleared first so that a case with no bed really has none. The test on the next line asks
    // whether bed_muted holds a value, not whether it is true: false still makes a bed, one that
    // is heard.
    plan.clips.bed.reset();
    if (c.bed_muted) plan.clips.bed = PlanBed{.mute = *c.bed_muted};
    const auto fill = build_room_tone_fill(project.studio, project.folder, plan, c.limited);
    ASSERT_TRUE(fill) << error_text(fill.error());
    // Two layers are checked: the Result says whether the build failed, the optional inside it
    // whether a fill was needed. Needing none is a success.
    ASSERT_EQ(fill->has_value(), c.made);
    if (c.made) {
      EXPECT_EQ((*fill)->channels, plan.clips.layout == Layout::Mono ? 1u : 2u);
      // One loop, because the plan names only the project's tone and no role groups.
      ASSERT_EQ((*fill)->loops.size(), 1u);
      EXPECT_FALSE((*fill)->spans.empty());
      for (const FillSpan& span : (*fill)->spans) EXPECT_LE(span.end, duration_samples(plan));
    }
  }
}

// Reads four bytes in the host's order, which matches the little-endian fields of a RIFF file on a
// little-endian machine. The copy avoids an unaligned read. The caller must know that at + 4 lies
// within the bytes; the test below asserts the file's size first.
std::uint32_t u32_at(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// The float samples of the file as the real tool decodes them.
std::vector<float> decoded(const fs::path& file) {
  // f32le has no header, so the raw size divided by 4 is the number of samples, with the channels
  // interleaved.
  const fs::path raw_file = file.string() + ".raw";
  EXPECT_TRUE(FfmpegRun(MediaShelf::get().tool,
                        {"-y", "-i", file.string(), "-f", "f32le", raw_file.string()})
                  .run());
  const std::string raw = testing::read_bytes(raw_file);
  std::vector<float> samples(raw.size() / 4);
  std::memcpy(samples.data(), raw.data(), samples.size() * 4);
  return samples;
}

TEST(MixFile, WritesTheProgrammeAsAFloatWaveOfItsLayout) {
  for (const Layout layout : {Layout::Mono, Layout::Stereo}) {
    const Project project;
    MixRenderPlan plan = project.plan();
    plan.clips.layout = layout;
    const unsigned channels = layout == Layout::Mono ? 1 : 2;
    const fs::path out = project.dir / "mix.wav";
    std::vector<double> heard;
    const auto metered = render_mix_to_file(project.studio, project.folder, plan, std::nullopt, out,
                                            [&heard](double share) { heard.push_back(share); });
    ASSERT_TRUE(metered) << error_text(metered.error());
    // Metered on the way as the file measures when read back.
    const auto read_back = measure_audio(project.studio.ffmpeg.value(), out);
    ASSERT_TRUE(read_back) << error_text(read_back.error());
    EXPECT_EQ(metered->frames, 96000u);
    EXPECT_EQ(metered->levels, read_back->levels);
    EXPECT_EQ(metered->lufs, read_back->lufs);
    EXPECT_EQ(metered->peak, read_back->peak);
    const std::string bytes = testing::read_bytes(out);
    // The header takes 94 bytes, then come 2 s at 48 kHz with 4 bytes a sample: 384094 bytes for
    // mono, 768094 for stereo. This is an ASSERT because the reads below index into the bytes.
    ASSERT_EQ(bytes.size(), 94u + 96000u * 4 * channels);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes, so a mono file says 384086. The data size at
    // 90 counts only the samples, which start right after it at 94.
    EXPECT_EQ(u32_at(bytes, 4), bytes.size() - 8);
    EXPECT_EQ(bytes[56] | bytes[57] << 8, 3);  // IEEE float
    EXPECT_EQ(static_cast<unsigned>(bytes[58]), channels);
    EXPECT_EQ(u32_at(bytes, 60), 48000u);
    EXPECT_EQ(u32_at(bytes, 90), 96000u * 4 * channels);
    ASSERT_FALSE(heard.empty());
    EXPECT_DOUBLE_EQ(heard.back(), 1.0);
    // The tool reads it back sample for sample; the cue sounds from 0.5 s, silence before.
    const std::vector<float> samples = decoded(out);
    ASSERT_EQ(samples.size(), 96000u * channels);
    EXPECT_EQ(std::memcmp(samples.data(), bytes.data() + 94, samples.size() * 4), 0);
    float before = 0;
    float during = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // The index counts interleaved samples, so 0.5 s is 24000 for mono and 48000 for stereo. The
      // reference picks which of the two peaks this sample may raise.
      float& peak = i < 24000u * channels ? before : during;
      peak = std::max(peak, std::abs(samples[i]));
    }
    EXPECT_EQ(before, 0.0F);
    EXPECT_GT(during, 0.01F);
  }
}

TEST(MixFile, LaysTheFillIntoTheFramesOnTheirWay) {
  const Project project;
  MixRenderPlan plan = project.plan();
  plan.clips.layout = Layout::Stereo;
  RoomToneFill fill;
  // Ten floats on two channels make 5 frames, repeated through the span. The value is constant, so
  // the checks hold wherever in the loop a frame falls.
  fill.loops = {std::vector<float>(10, 0.25F)};
  fill.spans = {{0, 2000, 0, 0}};
  fill.channels = 2;
  const fs::path out = project.dir / "mix.wav";
  const auto metered = render_mix_to_file(project.studio, project.folder, plan, fill, out, [](double) {});
  ASSERT_TRUE(metered) << error_text(metered.error());
  // The meter hears the samples with the fill laid in, as the file holds them.
  const auto read_back = measure_audio(project.studio.ffmpeg.value(), out);
  ASSERT_TRUE(read_back) << error_text(read_back.error());
  EXPECT_EQ(metered->levels, read_back->levels);
  const std::vector<float> samples = decoded(out);
  ASSERT_EQ(samples.size(), 2u * 96000);
  // Frame 1000 lies inside the span and frame 3000 past its end at 2000. Both come well before the
  // cue at frame 24000, so only the fill can be heard there.
  EXPECT_EQ(samples[2 * 1000], 0.25F);
  EXPECT_EQ(samples[2 * 1000 + 1], 0.25F);
  EXPECT_EQ(samples[2 * 3000], 0.0F);
}

// True when this process has no child left, running or unreaped.
bool no_children() { return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD; }

TEST(MixFile, FailsBeforeOrWithoutLeavingDecodersBehind) {
  const Project with_bed(true);
  // Without a probed picture the last case would have no bed decoder running when the write fails.
  ASSERT_TRUE(with_bed.plan().probe);
  const Project project;
  MixRenderPlan none = project.plan();
  none.clips.clips.clear();
  // A studio that holds an error in place of the tool's path. The plan for this case comes from
  // the working studio, so the error can only arise in the render.
  const Studio no_tool(project.dir / "settings.json", project.dir.path(),
                       Result<fs::path>(Unexpected(error_new(ErrorCode::FfmpegMissing))),
                       project.dir / "library");
  struct Case {
    const char* name;
    // References, so the studios and projects must outlive the cases; the plan is a copy.
    const Studio& studio;
    const Project& project;
    MixRenderPlan plan;
    fs::path out;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"no clip", project.studio, project, none, project.dir / "mix.wav", "delivery.notProcessed"},
      {"no tool", no_tool, project, project.plan(), project.dir / "mix.wav", "ffmpeg.missing"},
      {"no folder", project.studio, project, project.plan(), project.dir / "gone/mix.wav",
       "mix.writeFailed"},
      {"full device with the bed running", with_bed.studio, with_bed, with_bed.plan(),
       "/dev/full", "mix.writeFailed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto done =
        render_mix_to_file(c.studio, c.project.folder, c.plan, std::nullopt, c.out, [](double) {});
    ASSERT_FALSE(done);
    EXPECT_EQ(error_code(done.error().code), c.code);
    if (c.code == "mix.writeFailed") EXPECT_FALSE(error_detail(done.error()).empty());
    // /dev/full is a device that exists whatever the render does, so it is left out of this check.
    if (c.out != "/dev/full") EXPECT_FALSE(fs::exists(c.out));
    EXPECT_TRUE(no_children());
  }
}

}  // namespace
}  // namespace dubdesk
