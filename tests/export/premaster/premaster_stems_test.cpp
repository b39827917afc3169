// The premaster's stems: which exist and in what order, what each stem's plan mutes, their
// file names, the one programme length (and the bed's say in it), the length check that
// abandons a writer, the progress over all stems and the manifest entries they give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "audio_file/f32_wav_file.hpp"
#include "export/premaster/premaster_stems.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "support/json_values.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::premaster_stems_test {
namespace {

namespace fs = std::filesystem;

// A 48 kHz mono 24-bit cue file of the samples (exact in 24 bits), made by the real tool.
void write_clip(const fs::path& file, const std::vector<float>& samples) {
  // The clip's folder need not exist yet. Creating one that is already there does nothing, so
  // several clips can go to the same place.
  fs::create_directories(file.parent_path());
  const fs::path raw = file.string() + ".f32";
  {
    // The inner block closes the stream before the tool starts, so all samples are flushed to disk
    // by then. Each float takes 4 bytes.
    std::ofstream out(raw, std::ios::binary);
    out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(samples.size() * 4));
  }
  // The raw file has no head, so format, rate and channel count have to stand before -i. A failed
  // assertion here returns from this helper alone: the raw file stays and the calling test goes
  // on.
  ASSERT_TRUE(FfmpegRun(test::real_ffmpeg(), {"-y", "-f", "f32le", "-ar", "48000", "-ac", "1", "-i", raw.string(),
                                              "-c:a", "pcm_s24le", file.string()})
                  .run());
  fs::remove(raw);
}

// The interleaved samples after the 94-byte head.
std::vector<float> samples_of(const fs::path& file) {
  const std::string bytes = testing::read_bytes(file);
  // A file shorter than the head gives no samples. Without this check the unsigned subtraction
  // below would wrap round and ask for a huge vector.
  if (bytes.size() < kFloatWavHeadBytes) return {};
  std::vector<float> out((bytes.size() - kFloatWavHeadBytes) / 4);
  std::memcpy(out.data(), bytes.data() + kFloatWavHeadBytes, out.size() * 4);
  return out;
}

// Reads the size field of the data chunk, the last 4 of the 94 head bytes (90 to 93). A file too
// short to hold a head gives 0, the same as a head whose sizes were not filled in.
std::uint32_t data_size(const fs::path& file) {
  const std::string bytes = testing::read_bytes(file);
  std::uint32_t size = 0;
  if (bytes.size() >= kFloatWavHeadBytes) std::memcpy(&size, bytes.data() + 90, 4);
  return size;
}

// The largest size_t, which no index into a vector of samples can reach.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The first sample more than 1e-6 off what `expected` gives for its index; kNone for none.
std::size_t first_off(const std::vector<float>& samples, const std::function<float(std::size_t)>& expected) {
  // The loop looks just at the samples present, so an empty or short vector also ends in kNone.
  // Callers have to check the length on their own.
  for (std::size_t t = 0; t < samples.size(); ++t) {
    if (std::abs(samples[t] - expected(t)) > 1e-6f) return t;
  }
  return kNone;
}

// Start and length count samples at 48 kHz: 12000 is 0.25 s. Fields not set here keep the defaults
// of PlanClip.
PlanClip clip(std::string role, std::string file, std::int64_t start, std::int64_t len) {
  PlanClip out;
  out.role = std::move(role);
  out.file = std::move(file);
  out.start = start;
  out.len = len;
  return out;
}

// The default of 0 dB leaves a role's clips at their own level, so a test that names just the id
// gets a heard role with no gain.
PlanRole role(std::string id, bool mute = false, double db = 0) {
  PlanRole out;
  out.id = std::move(id);
  out.mute = mute;
  out.db = db;
  return out;
}

// A run of other characters becomes one "_", and such runs at either end are dropped: "Олена,
// 2-га" gives "Олена_2-га", and the id "../x" gives "x" and so stays under roles/. An empty id
// becomes "_" and its name is not used. Id and name together are cut to 80 characters, as "r1_"
// with 77 letters shows. A name that is empty or belongs to another id leaves the id alone,
// without a trailing "_".
TEST(RoleStemFile, KeepsLettersDigitsAndDashesOfTheIdAndName) {
  struct Case {
    std::string role;
    RoleNames names;
    std::string file;
  };
  const std::vector<Case> cases = {
      {"r1", {{"r1", "Anna Maria"}}, "roles/r1_Anna_Maria.wav"},
      {"r1", {{"r1", "José/Ana"}}, "roles/r1_José_Ana.wav"},
      {"r1", {{"r1", "__Kid__"}}, "roles/r1_Kid.wav"},
      {"r1", {{"r2", "Other"}}, "roles/r1.wav"},
      {"r1", {{"r1", ""}}, "roles/r1.wav"},
      {"", {{"", "Nobody"}}, "roles/_.wav"},
      {"r-2", {{"r-2", "Олена, 2-га"}}, "roles/r-2_Олена_2-га.wav"},
      {"../x", {}, "roles/x.wav"},
      {"r1", {{"r1", std::string(100, 'a')}}, "roles/r1_" + std::string(77, 'a') + ".wav"},
      // The cut leaves a "_" last, and it stays.
      {"r1", {{"r1", std::string(76, 'a') + " b"}}, "roles/r1_" + std::string(76, 'a') + "_.wav"},
      {"r1", {{"r1", std::string(90, 'o') + "ї"}}, "roles/r1_" + std::string(77, 'o') + ".wav"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(role_stem_file(c.role, c.names), c.file) << c.role;
  }
}

TEST(StemPlan, MutesOnlyWhatTheStemLeavesOut) {
  MixRenderPlan plan;
  // r2 starts out muted, which lets the cases tell a mute that stem_plan adds from one it has to
  // keep.
  plan.clips.roles = {role("r1"), role("r2", true), role("r3")};
  plan.clips.bed = PlanBed{.kind = BedKind::Original, .db = -3};
  struct Case {
    const char* name;
    std::optional<std::string> role;
    bool bed;
    std::vector<bool> muted;
  };
  // The flags are in the order r1, r2, r3. The bed stem mutes every role and keeps the bed; the
  // dialogue drops the bed and leaves the flags as they were; a role stem drops the bed and mutes
  // the other roles. Asking for r2 does not unmute it, so its plan is silent.
  const std::vector<Case> cases = {
      {"bed", std::nullopt, true, {true, true, true}},
      {"dialogue", std::nullopt, false, {false, true, false}},
      {"role r1", "r1", false, {false, true, true}},
      {"muted role r2 keeps its flag", "r2", false, {true, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MixRenderPlan got = stem_plan(plan, c.role, c.bed);
    std::vector<bool> muted;
    for (const PlanRole& r : got.clips.roles) muted.push_back(r.mute);
    EXPECT_EQ(muted, c.muted);
    EXPECT_EQ(got.clips.bed.has_value(), c.bed);
    if (c.bed) EXPECT_EQ(*got.clips.bed, *plan.clips.bed);
  }
}

// An id that is not text drops the entry, while a missing name or one that is not text counts as
// "". For an id listed twice the later name wins, so r1 is "Later". Without a "roles" array,
// whether the key is absent or holds an object, the map is empty.
TEST(ScriptRoleNames, TakesTextIdsAndTheirTextNames) {
  const Json script = parse(R"({"roles":[{"id":"r1","name":" Anna "},{"id":2,"name":"skipped"},)"
                            R"({"id":"r2"},{"id":"r3","name":7},{"id":"r1","name":"Later"}]})");
  EXPECT_EQ(script_role_names(script), (RoleNames{{"r1", "Later"}, {"r2", ""}, {"r3", ""}}));
  EXPECT_TRUE(script_role_names(parse(R"({"lines":[]})")).empty());
  EXPECT_TRUE(script_role_names(parse(R"({"roles":{}})")).empty());
}

class PremasterStemsRender : public ::testing::Test {
 protected:
  void SetUp() override {
    // The levels 0.25, 0.5 and 0.125 are powers of two, so the 24-bit files hold them exactly and
    // the comparisons can ask for 1e-6.
    write_clip(processed / "a.wav", std::vector<float>(48000, 0.25f));
    write_clip(processed / "b.wav", std::vector<float>(24000, 0.5f));
    write_clip(processed / "late.wav", std::vector<float>(48000, 0.125f));
    // The render does not make the roles folder itself; without it the first role stem fails with
    // file.writeFailed.
    fs::create_directories(out / "roles");
  }

  // A mono mix: r1 plays a.wav at 0 for 1 s, r2 b.wav at 0.25 s, muted r3 a late clip to
  // 3 s, r4 owns nothing; the master trim is -6 dB.
  MixRenderPlan plan() const {
    MixRenderPlan plan;
    plan.clips.layout = Layout::Mono;
    plan.clips.master = -6;
    plan.clips.roles = {role("r1"), role("r2", false, -3), role("r3", true), role("r4")};
    // The clips end at 48000, 36000 (12000 + 24000) and 144000 (96000 + 48000). The last belongs
    // to the muted r3, so the heard programme ends at 48000.
    plan.clips.clips = {clip("r1", "a.wav", 0, 48000), clip("r2", "b.wav", 12000, 24000),
                        clip("r3", "late.wav", 96000, 48000)};
    return plan;
  }

  // Each render gets fresh targets, because the render adds a file's name to `created` once it has
  // opened it, even when that stem fails later.
  StemTargets targets(RoleNames names = {{"r1", "Anna"}}) const { return {names, out, 1, {}}; }

  // This stays the first member: the two paths below are built from it, and members are
  // initialised in the order of their declaration.
  testing::TempFolder dir;
  fs::path processed = dir / "processed";
  fs::path out = dir / "out";
};

TEST_F(PremasterStemsRender, RendersTheHeardRolesToOneLength) {
  struct Case {
    const char* name;
    std::int64_t min_frames;
    std::optional<std::int64_t> bed_frames;
    std::vector<std::string> files;
    std::uint64_t frames;
  };
  // The programme is as long as the longest of three things: the last heard clip's end (48000),
  // min_frames and the bed. So 60000 wins over 48000, a bed of 72000 wins over both, and one of
  // 1000 changes nothing. The muted r3 and the clipless r4 get no file.
  const std::vector<Case> cases = {
      {"the muted role's late clip does not lengthen it", 24000, std::nullopt,
       {"dialogue.wav", "roles/r1_Anna.wav", "roles/r2.wav"}, 48000},
      {"the film is longer", 60000, std::nullopt,
       {"dialogue.wav", "roles/r1_Anna.wav", "roles/r2.wav"}, 60000},
      {"a longer bed sets the programme", 0, 72000,
       {"bed.wav", "dialogue.wav", "roles/r1_Anna.wav", "roles/r2.wav"}, 72000},
      {"a shorter bed is padded", 0, 1000,
       {"bed.wav", "dialogue.wav", "roles/r1_Anna.wav", "roles/r2.wav"}, 48000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one output folder, so what an earlier case left is cleared before the file
    // names and sizes are checked.
    fs::remove_all(out);
    fs::create_directories(out / "roles");
    MixRenderPlan mix = plan();
    // Declared outside the block below because the render gets just a pointer to it; the reader
    // has to live until the call returns.
    std::optional<BytesReader> bed;
    if (c.bed_frames) {
      mix.clips.bed = PlanBed{.kind = BedKind::Original};
      // The bed is bare mono float samples with no head, so its length in frames is the byte count
      // divided by 4.
      std::string bytes(static_cast<std::size_t>(*c.bed_frames) * 4, '\0');
      const float level = 0.1f;
      for (std::size_t at = 0; at < bytes.size(); at += 4) std::memcpy(bytes.data() + at, &level, 4);
      bed.emplace(std::move(bytes));
    }
    StemTargets into = targets();
    std::vector<double> heard;
    const auto stems = render_premaster_stems(mix, processed, bed ? &*bed : nullptr, c.min_frames,
                                              into, [&heard](double x) { heard.push_back(x); });
    ASSERT_TRUE(stems) << error_text(stems.error());
    EXPECT_EQ(stems->frames, c.frames);
    EXPECT_EQ(into.created, c.files);
    ASSERT_EQ(stems->stems.size(), c.files.size());
    for (const std::string& file : c.files) {
      // One channel of 4-byte floats: 48000 frames make 192000 bytes in every stem, whatever its
      // own clips cover.
      EXPECT_EQ(data_size(out / file), c.frames * 4) << file;
    }
    EXPECT_EQ(testing::folder_names(out / "roles"), (std::set<std::string>{"r1_Anna.wav", "r2.wav"}));
    // Each stem fills its share of the whole: (i + x) / n, ending at (i + 1) / n.
    const double n = static_cast<double>(c.files.size());
    EXPECT_TRUE(std::is_sorted(heard.begin(), heard.end()));
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      // The search is for the exact double, so the render has to reach these values by the same
      // division, not by adding up steps. With four stems they are 0.25, 0.5, 0.75 and 1.
      EXPECT_NE(std::find(heard.begin(), heard.end(), static_cast<double>(i + 1) / n), heard.end()) << i;
    }
    // Shorter programmes fit into one block and report no step in between. Here the second of four
    // stems gives (1 + 0.9102) / 4, about 0.4776.
    if (c.frames > 65536) {
      // A first block of 65536 frames of 72000 in the second stem.
      EXPECT_NE(std::find(heard.begin(), heard.end(), (1 + 65536.0 / 72000.0) / n), heard.end());
    }
    // The role stems add up to the dialogue; each stem with the bed makes the mix.
    const std::vector<float> dialogue = samples_of(out / "dialogue.wav");
    const std::vector<float> r1 = samples_of(out / "roles/r1_Anna.wav");
    const std::vector<float> r2 = samples_of(out / "roles/r2.wav");
    ASSERT_EQ(dialogue.size(), c.frames);
    const float trim = 0.5011872f;  // -6 dB
    EXPECT_EQ(first_off(r1, [&](std::size_t t) { return t < 48000 ? 0.25f * trim : 0.0f; }), kNone);
    // r2's own -3 dB is the factor 0.7079458, and the master trim comes on top: 0.5 * 0.7079 *
    // 0.5012 is about 0.1774 from 12000 up to 36000, with silence on both sides.
    EXPECT_EQ(first_off(r2, [&](std::size_t t) { return t >= 12000 && t < 36000 ? 0.5f * 0.7079458f * trim : 0.0f; }), kNone);
    // The index t runs through all three stems, which works because they have equal lengths. Where
    // both roles sound, 0.1253 + 0.1774 gives about 0.3027.
    EXPECT_EQ(first_off(dialogue, [&](std::size_t t) { return r1[t] + r2[t]; }), kNone);
    if (c.bed_frames) {
      const std::vector<float> bed_stem = samples_of(out / "bed.wav");
      ASSERT_EQ(bed_stem.size(), c.frames);
      const auto heard_bed = static_cast<std::size_t>(*c.bed_frames);
      // The master trim applies to the bed as well, giving about 0.0501. After the bed's own
      // frames the stem is filled with zeros up to the programme's end.
      EXPECT_EQ(first_off(bed_stem, [&](std::size_t t) { return t < heard_bed ? 0.1f * trim : 0.0f; }), kNone);
    }
  }
}

TEST_F(PremasterStemsRender, StopsAtAStemOfAnotherLengthAndAbandonsIt) {
  // A role listed twice, heard the second time: the programme passes over its clip (the
  // first entry is muted) while the mix renders it.
  MixRenderPlan mix = plan();
  // The programme is measured as 48000 from the first, muted r3 entry, yet the mix plays r3's clip
  // up to 96000 + 48000 = 144000. The check on the finished length catches that difference.
  mix.clips.roles.push_back(role("r3"));
  StemTargets into = targets();
  const auto stems = render_premaster_stems(mix, processed, nullptr, 0, into, [](double) {});
  ASSERT_FALSE(stems);
  EXPECT_EQ(error_code(stems.error().code), "internal");
  EXPECT_EQ(error_detail(stems.error()), "stem of 144000 samples, the programme has 48000");
  // The render stops at the first wrong stem: the dialogue comes before the roles, so no role file
  // has been opened.
  EXPECT_EQ(into.created, (std::vector<std::string>{"dialogue.wav"}));
  // Abandoned: the samples are there, the sizes of its head stay 0.
  EXPECT_EQ(testing::read_bytes(out / "dialogue.wav").size(), kFloatWavHeadBytes + 144000 * 4);
  EXPECT_EQ(data_size(out / "dialogue.wav"), 0u);
}

TEST_F(PremasterStemsRender, FailsWithTheFirstError) {
  struct Case {
    const char* name;
    std::function<void(MixRenderPlan&, StemTargets&)> change;
    std::string code;
    std::vector<std::string> created;
  };
  // Without the roles folder the dialogue, which lies directly in the output folder, is still
  // written, and r1's file is the first that cannot be opened. With b.wav gone (clip 1 is r2's)
  // the dialogue itself fails, after its file was opened and listed.
  const std::vector<Case> cases = {
      {"no roles folder", [this](MixRenderPlan&, StemTargets&) { fs::remove_all(out / "roles"); },
       "file.writeFailed", {"dialogue.wav"}},
      {"a clip file missing",
       [](MixRenderPlan& mix, StemTargets&) { mix.clips.clips[1].file = "gone.wav"; },
       "file.unreadable", {"dialogue.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(out);
    fs::create_directories(out / "roles");
    MixRenderPlan mix = plan();
    StemTargets into = targets();
    // The change comes after the folders are made again, otherwise the removed roles folder would
    // be back before the render.
    c.change(mix, into);
    const auto stems = render_premaster_stems(mix, processed, nullptr, 0, into, [](double) {});
    ASSERT_FALSE(stems);
    EXPECT_EQ(error_code(stems.error().code), c.code);
    EXPECT_EQ(into.created, c.created);
  }
}

// Stem and file are paired by position, so both lists must be in the same order. The fifth stem,
// r2, has no file in `created` and gives no entry. An id without a known name gets a null name,
// and a summary that is no object, such as [1], gets a null peak.
TEST(StemFileEntries, PairsStemsWithTheirFiles) {
  const std::vector<PremasterStem> stems = {
      {StemKind::Bed, "", parse(R"({"peak":-3.5})")},
      {StemKind::Dialogue, "", parse(R"({"peak":null})")},
      {StemKind::Role, "r1", parse(R"({"peak":-1.0})")},
      {StemKind::Role, "r9", parse(R"([1])")},
      {StemKind::Role, "r2", parse(R"({})")},
  };
  const std::vector<std::string> created = {"bed.wav", "dialogue.wav", "roles/r1_Anna.wav", "roles/r9.wav"};
  const Json got = stem_file_entries(stems, created, {{"r1", "Anna"}});
  EXPECT_EQ(got, parse(R"([
      {"file":"bed.wav","kind":"bed","role":null,"peak":-3.5},
      {"file":"dialogue.wav","kind":"dialogue","role":null,"peak":null},
      {"file":"roles/r1_Anna.wav","kind":"role","role":{"id":"r1","name":"Anna"},"peak":-1.0},
      {"file":"roles/r9.wav","kind":"role","role":{"id":"r9","name":null},"peak":null}])"));
  // Comparing the text as well pins the order of the keys and the form of the number, -1.0 rather
  // than -1.
  EXPECT_EQ(got[2].dump(), R"({"file":"roles/r1_Anna.wav","kind":"role","role":{"id":"r1","name":"Anna"},"peak":-1.0})");
}

}  // namespace
}  // namespace dubdesk::premaster_stems_test
