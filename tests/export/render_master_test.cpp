// render_master through the dispatcher over real project folders and the real tool: the
// report and the files it leaves, the master read back and metered by an independent meter,
// the stored answer of a repeat, the events, and the refusals and failures that leave the
// older master.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "audio_file/little_endian.hpp"
#include "audio_file/riff.hpp"
#include "auto/auto_state.hpp"
#include "core/job/job_kinds.hpp"
#include "export/commands.hpp"
#include "export/plan_fixture.hpp"
#include "export/tool_stand_in.hpp"
#include "ffmpeg/real_loudness_fixture.hpp"
#include "library/studio.hpp"
#include "project/project_claim.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::MediaShelf;
using testing::tree_of;
using Tree = testing::FolderTree;

// Only the bed's mute flag varies between two mixes made here. Every level is 0 dB and ducking is
// off, so a difference between two masters comes from the bed being heard or not.
std::string bed_mix(bool bed_muted) {
  return R"({"v":1,"layout":"stereo","bed":{"kind":"original","db":0.0,"mute":)" +
         std::string(bed_muted ? "true" : "false") +
         R"(,"duck":{"on":false,"depth":12.0,"attack":200.0,"hold":150.0,"release":500.0,"band":"full"}},)"
         R"("roles":{},"dialogue":{"db":0.0},"master":{"db":0.0},"clips":{}})";
}

// The zeros stay when the file is no WAVE or lacks a chunk, so a test that compares the fields
// fails instead of comparing leftovers.
struct Pcm24 {
  std::uint16_t tag = 0, channels = 0, bits = 0;
  std::uint32_t rate = 0;
  std::vector<std::int32_t> samples;  // interleaved, in 24-bit steps
};

// The WAV as it lies in the file, read through the RIFF walk.
Pcm24 read_pcm24(const fs::path& path) {
  const std::string text = testing::read_bytes(path);
  // The copy turns the characters into unsigned bytes. Shifting a signed char of 0x80 or more
  // would smear its sign over the higher bytes of a sample.
  const std::vector<std::uint8_t> image(text.begin(), text.end());
  Pcm24 wav;
  if (wave_form(image) == WaveForm::None) return wav;
  RiffChunks chunks(image);
  while (const auto chunk = chunks.next()) {
    const std::size_t body = chunk->body();
    if (chunk->is("fmt ")) {
      wav.tag = read_u16le(image, body);
      // Offset 24 of an extensible format body is where the sub-format GUID begins, and its first
      // two bytes hold the plain tag. Plain and extensible PCM therefore both come out as 1.
      if (wav.tag == 0xFFFE) wav.tag = read_u16le(image, body + 24);  // the sub-format's
      wav.channels = read_u16le(image, body + 2);
      wav.rate = read_u32le(image, body + 4);
      wav.bits = read_u16le(image, body + 14);
    } else if (chunk->is("data")) {
      // Both the declared chunk size and the real end of the file bound the loop, so an overlong
      // size reads nothing past the image and one or two trailing bytes are dropped.
      for (std::size_t s = body; s + 3 <= body + chunk->size && s + 3 <= image.size(); s += 3) {
        const std::uint32_t raw = image[s] | (image[s + 1] << 8) | (image[s + 2] << 16);
        // Moving the 24 bits to the top puts the sample's sign at bit 31, and the signed shift
        // back spreads it: 0xFFFFFF becomes 0xFFFFFF00 and then -1, while 0x000001 stays 1.
        wav.samples.push_back(static_cast<std::int32_t>(raw << 8) >> 8);
      }
    }
  }
  return wav;
}

// The keys come back in the object's own order, so comparing the list with a vector checks the
// order of the fields as well as their presence.
std::vector<std::string> keys_of(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& item : object.items()) keys.push_back(item.key());
  return keys;
}

// SetUp lays out only the project folder. A test calls start() itself, before the first render, so
// that it can choose the tool and change the mix first.
class RenderMasterCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_plan_project(dir_, folder_);
    MediaShelf::get().copy("sound.mp4", folder_ / "picture.mp4");
    dir_.write(folder_ / "mix.json", bed_mix(false));
  }

  // The studio, with the real tool unless a stand-in is given.
  void start(const fs::path& tool = MediaShelf::get().tool) {
    studio_ = std::make_shared<Studio>(dir_ / "settings.json", dir_.path(), Result<fs::path>(tool),
                                       dir_ / "library");
    harness_.state().manage(studio_);
    harness_.state().manage(std::make_shared<Auto>(dir_ / "models", dir_ / "settings.json", dir_ / "models"));
    // The studio, Auto and JobKinds are all managed before a command is invoked, since the
    // handlers installed in the table run against this state.
    harness_.state().manage(std::make_shared<JobKinds>());
    install_export(table_);
  }

  // The answer is the whole reply, holding either "ok" with the report or "err" with a code, so
  // callers look for the key before they use the value.
  Json render(const std::string& profile) {
    return testing::reply_json(harness_.invoke("render_master", Json{{"id", "film"}, {"profile", profile}}));
  }
  std::set<std::string> master_files() const { return testing::folder_names(folder_ / "master"); }
  // A render works in a folder of this prefix beside the processed files. One that is still there
  // after the reply means a path out of the command skipped its clean-up.
  bool work_folder_left() const {
    for (const auto& name : testing::folder_names(folder_ / "processed")) {
      if (name.starts_with(".export.tmp-")) return true;
    }
    return false;
  }

  // Members are built in this order and destroyed in reverse: folder_ is derived from dir_, and
  // the temporary folder outlives the studio and the harness that use it.
  testing::TempFolder dir_;
  fs::path folder_ = dir_ / "library/film";
  std::shared_ptr<Studio> studio_;
  // The table stands before the harness because the harness is given its address. It is still
  // empty then, and start() fills it.
  CommandTable table_;
  testing::InvokeHarness harness_{&table_};
  const test::Ebur128 meter_;
};

TEST_F(RenderMasterCommand, MastersTheMixIntoTheMasterFolder) {
  start();
  // An older master of another fingerprint goes once the new one is in place.
  const std::string older(40, 'c');
  dir_.write(folder_ / "master" / (older + ".wav"), "older");
  dir_.write(folder_ / "master" / (older + ".json"), R"({"v":3})");

  const Json answer = render("ebu");
  ASSERT_TRUE(answer.contains("ok")) << compact(answer);
  const Json& report = answer["ok"];
  // A missing, extra or moved field fails here, because the keys are compared as an ordered list.
  EXPECT_EQ(keys_of(report), (std::vector<std::string>{"v", "file", "fingerprint", "premaster", "profile",
                                                        "spec", "lufs", "truePeak", "lra", "gain", "ceiling",
                                                        "limiter", "checks"}));
  const std::string fingerprint = report["fingerprint"];
  EXPECT_EQ(report["v"], 3);
  EXPECT_EQ(report["file"], "master/" + fingerprint + ".wav");
  EXPECT_EQ(report["profile"], "ebu");
  EXPECT_EQ(report["spec"], "EBU R128 v5 (2023-11)");
  EXPECT_EQ(report["ceiling"], -1.5);
  EXPECT_TRUE(report["gain"].is_number_float()) << compact(report);
  EXPECT_EQ(keys_of(report["limiter"]), (std::vector<std::string>{"maxDb", "overSecs", "share"}));
  std::vector<std::string> checks;
  for (const Json& check : report["checks"]) checks.push_back(check["id"]);
  EXPECT_EQ(checks, (std::vector<std::string>{"lufs", "truePeak"}));
  EXPECT_NEAR(report["lufs"].get<double>(), -23.0, 0.1);

  // Comparing the whole set shows two things at once: the older pair is gone, and no temporary
  // file was left beside the new pair.
  EXPECT_EQ(master_files(), (std::set<std::string>{fingerprint + ".wav", fingerprint + ".json"}));
  EXPECT_EQ(parse(testing::read_bytes(folder_ / "master" / (fingerprint + ".json"))), report);
  EXPECT_FALSE(work_folder_left());

  const Pcm24 wav = read_pcm24(folder_ / "master" / (fingerprint + ".wav"));
  EXPECT_EQ(wav.tag, 1);
  EXPECT_EQ(wav.bits, 24);
  EXPECT_EQ(wav.rate, 48000u);
  ASSERT_EQ(wav.channels, 2);
  // The programme runs to the end of its one cue: 0.5 s in, 1 s long.
  EXPECT_EQ(wav.samples.size(), 2u * 72000);
  std::vector<float> samples;
  // Dividing by 2^23 maps the 24-bit range to -1 up to just below 1, so a sample of 4194304
  // becomes 0.5.
  for (const std::int32_t s : wav.samples) samples.push_back(static_cast<float>(s / 8388608.0));
  const auto figures = meter_.figures(samples, 2);
  // The accepted band is -23.2 to -22.8 LUFS, widened by 0.1 on each side for the second meter, so
  // -23.3 to -22.7 passes.
  EXPECT_GE(figures.integrated, -23.2 - 0.1);
  EXPECT_LE(figures.integrated, -22.8 + 0.1);
  // The meter's peak is a linear amplitude, where 1.0 is 0 dB, so it is turned into decibels
  // before the comparison with -0.8.
  EXPECT_LE(20 * std::log10(figures.peak), -1.0 + 0.2);

  // Events: the export job's mix render up to 0.7, its level fitted from 0.7, the master
  // stored from 0.85.
  std::vector<double> done;
  std::vector<std::string> stages;
  for (const testing::EmittedEvent& event : harness_.emitter.events()) {
    ASSERT_EQ(event.name, "job");
    EXPECT_EQ(event.payload["project"], "film");
    EXPECT_EQ(event.payload["kind"], "export");
    const std::string stage = event.payload["stage"];
    // Only neighbouring repeats are merged. A stage that came back after another had begun would
    // be listed twice and fail the comparison below.
    if (stages.empty() || stages.back() != stage) stages.push_back(stage);
    done.push_back(event.payload["done"]);
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"mix", "level", "master"}));
  // The index size() - 2 below is unsigned and would wrap round with fewer than two events, so the
  // test has to stop here.
  ASSERT_GE(done.size(), 2u);
  EXPECT_TRUE(std::is_sorted(done.begin(), done.end()));
  EXPECT_GE(done.front(), 0.0);
  // With the list sorted, this and the next check leave just the last event above 0.7.
  EXPECT_DOUBLE_EQ(done[done.size() - 2], 0.7);
  EXPECT_DOUBLE_EQ(done.back(), 0.85);

  // Nothing changed: the stored report, no event, no file touched.
  harness_.emitter.clear();
  // The snapshot is taken after the first render and before the repeat, so it already holds the
  // finished master and its report.
  const Tree before = tree_of(folder_);
  const std::string bytes = testing::read_bytes(folder_ / "master" / (fingerprint + ".json"));
  const Json again = render("ebu");
  ASSERT_TRUE(again.contains("ok")) << compact(again);
  // Comparing the dumped text also tells 0 from 0.0, which a comparison of the values would let
  // pass.
  EXPECT_EQ(again["ok"].dump(), parse(bytes).dump());
  EXPECT_TRUE(harness_.emitter.events().empty());
  EXPECT_EQ(tree_of(folder_), before);
}

TEST_F(RenderMasterCommand, ShapesTheReportByProfile) {
  start();
  struct Case {
    std::string profile;
    // The expected ceiling is a Json value so that a case can ask for null, which a double could
    // not express.
    Json ceiling;
    bool limiter;
    std::vector<std::string> checks;
  };
  const std::vector<Case> cases = {
      {"edit", nullptr, false, {"lufs", "truePeak"}},
      {"acx", -3.5, true, {"rms", "noise", "truePeak"}},
  };
  // The cases share one project, so the second render finds the first one's master in place. The
  // file check at the end of the loop thus also shows that a change of profile replaces the pair.
  for (const Case& c : cases) {
    const Json answer = render(c.profile);
    ASSERT_TRUE(answer.contains("ok")) << c.profile << ": " << compact(answer);
    const Json& report = answer["ok"];
    EXPECT_EQ(report["profile"], c.profile);
    EXPECT_EQ(report["ceiling"], c.ceiling) << c.profile;
    EXPECT_EQ(report["limiter"].is_object(), c.limiter) << c.profile;
    // Without a limiter the report keeps the key with a null value, and the gain is exactly zero:
    // the mix's level is left alone.
    if (!c.limiter) {
      EXPECT_EQ(report["limiter"], nullptr) << c.profile;
      EXPECT_EQ(report["gain"], 0.0) << c.profile;
    }
    std::vector<std::string> checks;
    for (const Json& check : report["checks"]) checks.push_back(check["id"]);
    EXPECT_EQ(checks, c.checks) << c.profile;
    const std::string fingerprint = report["fingerprint"];
    EXPECT_EQ(master_files(), (std::set<std::string>{fingerprint + ".wav", fingerprint + ".json"}))
        << c.profile;
  }
}

TEST_F(RenderMasterCommand, DithersSilenceToTheSmallestSteps) {
  start();
  // This replaces the mix that SetUp wrote, and it has to happen before the render, which reads
  // the file.
  dir_.write(folder_ / "mix.json", bed_mix(true));
  const Json answer = render("stream");
  ASSERT_TRUE(answer.contains("ok")) << compact(answer);
  // Silence has no loudness to bring to a target, so the gain stays at zero instead of growing
  // without bound.
  EXPECT_EQ(answer["ok"]["gain"], 0.0);
  const Pcm24 wav = read_pcm24(folder_ / answer["ok"]["file"].get<std::string>());
  ASSERT_FALSE(wav.samples.empty());
  // The set is sorted, so its first and last elements are the lowest and highest sample for the
  // failure message.
  std::set<std::int32_t> values(wav.samples.begin(), wav.samples.end());
  EXPECT_TRUE(std::all_of(values.begin(), values.end(), [](std::int32_t v) { return v >= -1 && v <= 1; }))
      << *values.begin() << " .. " << *values.rbegin();
}

TEST_F(RenderMasterCommand, RefusesAndFailsWithoutTouchingTheOlderMaster) {
  // A stand-in tool that runs the real one for everything but the dither.
  const fs::path tool = dir_ / "ffmpeg";
  // The pattern is matched against all arguments joined by spaces, so the filter's name is found
  // wherever it stands. Other runs go to the real tool through exec, with "$@" keeping each
  // argument whole.
  dir_.write(tool, "#!/bin/sh\ncase \"$*\" in *dcshift*) echo no dither >&2; exit 1;; esac\nexec '" +
                       MediaShelf::get().tool.string() + "' \"$@\"\n");
  fs::permissions(tool, fs::perms::owner_all);
  start(tool);
  const std::string older(40, 'c');
  dir_.write(folder_ / "master" / (older + ".wav"), "older");
  dir_.write(folder_ / "master" / (older + ".json"), R"({"v":3})");
  // The snapshot covers the older pair before the first failing render. The later refusals are
  // compared with the same one at the end of the test.
  const Tree before = tree_of(folder_ / "master");

  const Json failed = render("stream");
  ASSERT_TRUE(failed.contains("err")) << compact(failed);
  EXPECT_EQ(failed["err"]["code"], "ffmpeg.failed");
  EXPECT_EQ(tree_of(folder_ / "master"), before);
  EXPECT_FALSE(work_folder_left());

  // The project is looked up and claimed before the profile is judged.
  {
    // The claim lives until the end of this block. A profile that does not exist still gets
    // "project.busy", which shows the claim is tried first.
    auto claim = claim_project(*studio_, "film");
    ASSERT_TRUE(claim);
    EXPECT_EQ(render("radio")["err"]["code"], "project.busy");
  }
  // Both the project and the profile are wrong here, and the answer names the project.
  EXPECT_EQ(testing::reply_json(harness_.invoke("render_master", Json{{"id", "nosuch"}, {"profile", "radio"}}))
                ["err"]["code"],
            "project.missing");
  const Json unknown = render("radio");
  EXPECT_EQ(compact(unknown["err"]),
            R"({"code":"request.invalid","params":{"detail":"unknown delivery profile radio"}})");
  {
    // The claim can be taken only if the refusal just above gave its own back. While it is held, a
    // valid profile is turned away too.
    auto claim = claim_project(*studio_, "film");
    ASSERT_TRUE(claim) << "the project was left claimed";
    EXPECT_EQ(render("stream")["err"]["code"], "project.busy");
  }

  // An empty cue list counts as a project that has not been processed, even though the file
  // exists.
  dir_.write(folder_ / "processed/cues.json", R"({"created":"2026-01-01","cues":[]})");
  EXPECT_EQ(render("stream")["err"]["code"], "delivery.notProcessed");
  EXPECT_FALSE(work_folder_left());
  EXPECT_TRUE(claim_project(*studio_, "film")) << "the project was left claimed";
  EXPECT_EQ(tree_of(folder_ / "master"), before);
}

// Cancelled while the tool limits the mix or dithers the master: "cancelled", the older
// master as it was, no work folder.
TEST_F(RenderMasterCommand, ACancelLeavesTheOlderMaster) {
  testing::ToolStandIn stand_in(dir_ / "bin", MediaShelf::get().tool);
  start(stand_in.tool());
  const std::string older(40, 'c');
  dir_.write(folder_ / "master" / (older + ".wav"), "older");
  dir_.write(folder_ / "master" / (older + ".json"), R"({"v":3})");
  const Tree before = tree_of(folder_ / "master");
  for (const std::string held : {"alimiter", "dcshift"}) {
    SCOPED_TRACE(held);
    // Clearing makes the next hold rule 0 again and removes the marker files. A release-0 left
    // from the first round would let the second run through without waiting.
    stand_in.clear_rules();
    stand_in.hold(held, 1);
    std::promise<Reply> replied;
    // The call is started without waiting, because this thread has to send the cancel while the
    // render hangs in the held tool.
    harness_.start(testing::ShellCall{"render_master", Json{{"id", "film"}, {"profile", "stream"}}},
                   [&replied](Reply reply) { replied.set_value(std::move(reply)); });
    ASSERT_TRUE(stand_in.wait_started(0));
    EXPECT_EQ(compact(testing::reply_json(harness_.invoke("export_cancel"))), R"({"ok":null})");
    // The release comes after the cancel, so the tool cannot finish the render before the cancel
    // has been answered.
    stand_in.release(0);
    // Waiting for the reply here means the render has answered before the folders and the claim
    // are looked at.
    EXPECT_EQ(compact(testing::reply_json(replied.get_future().get())), R"({"err":{"code":"cancelled"}})");
    EXPECT_EQ(tree_of(folder_ / "master"), before);
    EXPECT_FALSE(work_folder_left());
    EXPECT_TRUE(claim_project(*studio_, "film")) << "the project was left claimed";
  }
}

}  // namespace
}  // namespace dubdesk
