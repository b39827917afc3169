// master_state through the dispatcher over a real project: its keys, the fingerprint made
// from the premaster, what is missing or stale, the stored report it takes or passes over,
// whether the originals can be carried, its refusals in order, and a project folder left
// exactly as it was, also while another job holds the project.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "auto/auto_state.hpp"
#include "auto/catalogue.hpp"
#include "core/digest.hpp"
#include "core/file_stamp.hpp"
#include "export/commands.hpp"
#include "export/plan_fixture.hpp"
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

// A whole mix file in which only the bed's kind and its mute vary, the two settings that decide
// whether the original sound is heard.
std::string mix_text(const std::string& kind, bool mute) {
  return R"({"v":1,"layout":"stereo","bed":{"kind":")" + kind + R"(","db":-3.0,"mute":)" +
         (mute ? "true" : "false") +
         R"(,"duck":{"on":false,"depth":12.0,"attack":200.0,"hold":150.0,"release":500.0,"band":"full"}},)"
         R"("roles":{},"dialogue":{"db":0.0},"master":{"db":0.0},"clips":{}})";
}

// Stems record the digest of the model that made them. Taking it from the built-in catalogue keeps
// these tests valid when the model changes, so that only the source can make the stems stale.
std::string known_model() {
  const CataloguePack pack = model_pack(builtin_catalogue(), "separate").value();
  for (const auto& file : pack.files) {
    if (file->name == "htdemucs.onnx") return file->sha256;
  }
  ADD_FAILURE() << "no separation model in the catalogue";
  return {};
}

// Every test gets a fresh project called "film", and SetUp gives it a picture with sound and an
// audible original bed.
class MasterStateCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_plan_project(dir_, folder_);
    MediaShelf::get().copy("sound.mp4", folder_ / "picture.mp4");
    // Comes after the plan project is written, so this mix is the one that stands.
    dir_.write(folder_ / "mix.json", mix_text("original", false));
    studio_ = std::make_shared<Studio>(dir_ / "settings.json", dir_.path(),
                                       Result<fs::path>(MediaShelf::get().tool), dir_ / "library");
    harness_.state().manage(studio_);
    // The command finds its services in the harness's state, so both must be there before the
    // first call.
    harness_.state().manage(
        std::make_shared<Auto>(dir_ / "models", dir_ / "settings.json", dir_ / "models"));
    install_export(table_);
  }

  // The reply is an object with either "ok" or "err", so tests look for the key before reading the
  // answer.
  Json call(Json args) { return testing::reply_json(harness_.invoke("master_state", std::move(args))); }
  Json state(const std::string& profile = "stream") { return call(Json{{"id", "film"}, {"profile", profile}}); }

  // The stem files hold placeholder text, not audio; what the tests vary is the source written
  // beside them.
  void write_stems(const std::string& source) const {
    dir_.write(folder_ / "stems/original.json",
               R"({"v":1,"source":")" + source + R"(","model":")" + known_model() + R"(","length":48000})");
    for (const char* stem : {"original-voice.flac", "original-music.flac", "original-effects.flac"}) {
      dir_.write(folder_ / "stems" / stem, "flac");
    }
  }

  testing::TempFolder dir_;
  // The folder's name is the project id passed to the command, and its parent is the library the
  // Studio is given. It is built from dir_ and must be declared after it.
  fs::path folder_ = dir_ / "library/film";
  std::shared_ptr<Studio> studio_;
  CommandTable table_;
  // Holds the address of table_, so it is declared after the table and destroyed before it.
  testing::InvokeHarness harness_{&table_};
};

TEST_F(MasterStateCommand, AnswersTheStateInItsKeysOrder) {
  const Json answer = state();
  ASSERT_TRUE(answer.contains("ok")) << compact(answer);
  const Json& s = answer["ok"];
  std::vector<std::string> keys;
  for (const auto& item : s.items()) keys.push_back(item.key());
  // Compared as a list, so a key that is added, dropped or moved fails the test.
  EXPECT_EQ(keys, (std::vector<std::string>{"premaster", "fingerprint", "missing", "stale", "master", "originals"}));
  const std::string premaster = s["premaster"];
  EXPECT_EQ(premaster.size(), 40u);
  EXPECT_EQ(s["fingerprint"],
            sha1_hex(premaster + "|stream|house preset after Spotify loudness normalization (2024)|1|3"));
  // L1's cue was rendered from other inputs; L2 and L3 have chosen takes never processed.
  EXPECT_EQ(compact(s["missing"]), R"(["L2","L3"])");
  EXPECT_EQ(compact(s["stale"]), R"(["L1"])");
  EXPECT_EQ(s["master"], nullptr);
  EXPECT_EQ(s["originals"], "none");

  // The bed is heard, so acx's fingerprint has no room part, room tone or not.
  MediaShelf::get().copy("long.wav", folder_ / "room-tone.wav");
  const Json acx = state("acx");
  // The premaster is the same for both profiles; only the fingerprint derived from it changes.
  EXPECT_EQ(acx["ok"]["premaster"], premaster);
  EXPECT_EQ(acx["ok"]["fingerprint"], sha1_hex(premaster + "|acx|ACX audio submission requirements|1|3"));
}

// A report stands if its name ends in ".json", its "v" is the integer 3 and the file it names
// exists in the project folder. Unlike find_cached_master, neither its own name nor its profile
// has to match what was asked for.
TEST_F(MasterStateCommand, TakesTheFirstStandingReport) {
  const std::string wav = "master/" + std::string(40, 'c') + ".wav";
  const std::string report = R"({"v":3,"file":")" + wav + R"(","profile":"ebu","fingerprint":")" +
                             std::string(40, 'c') + R"("})";
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> files;  // under the project folder
    bool taken;  // the answer is the report in "master/r.json"
  };
  // 3.0 and 3e0 parse as floating-point numbers and are refused although they equal 3. The
  // extension is matched by case, and a file called just ".json" has no extension at all. A report
  // without "file" is treated as naming "-", so it is taken only if a file of that name lies in
  // the project folder.
  const std::vector<Case> cases = {
      {"no master folder", {}, false},
      {"another profile's report, taken as it is", {{wav, "RIFF"}, {"master/r.json", report}}, true},
      {"v 2", {{wav, "RIFF"}, {"master/r.json", R"({"v":2,"file":")" + wav + R"("})"}}, false},
      {"v 3.0", {{wav, "RIFF"}, {"master/r.json", R"({"v":3.0,"file":")" + wav + R"("})"}}, false},
      {"v 3e0", {{wav, "RIFF"}, {"master/r.json", R"({"v":3e0,"file":")" + wav + R"("})"}}, false},
      {"v as a text", {{wav, "RIFF"}, {"master/r.json", R"({"v":"3","file":")" + wav + R"("})"}}, false},
      {"named *.JSON", {{wav, "RIFF"}, {"master/r.JSON", report}}, false},
      {"named .json alone", {{wav, "RIFF"}, {"master/.json", report}}, false},
      {"its WAV deleted", {{"master/r.json", report}}, false},
      {"not JSON", {{wav, "RIFF"}, {"master/r.json", "{\"v\":3,"}}, false},
      {"an array", {{wav, "RIFF"}, {"master/r.json", "[3]"}}, false},
      {"no file and no \"-\"", {{"master/r.json", R"({"v":3})"}}, false},
      {"no file but a \"-\"", {{"-", ""}, {"master/r.json", R"({"v":3})"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is shared by all cases of the test, so whatever the last one wrote has to go
    // first.
    fs::remove_all(folder_ / "master");
    fs::remove(folder_ / "-");
    for (const auto& [name, text] : c.files) dir_.write(folder_ / name, text);
    const Json answer = state();
    ASSERT_TRUE(answer.contains("ok")) << compact(answer);
    if (c.taken) {
      // Relies on the report being the last file listed in each case that is taken.
      const Json expected = parse(c.files.back().second);
      EXPECT_EQ(compact(answer["ok"]["master"]), compact(expected));
    } else {
      EXPECT_EQ(answer["ok"]["master"], nullptr);
    }
  }
  // A report of another profile does not move the fingerprint asked for.
  dir_.write(folder_ / wav, "RIFF");
  dir_.write(folder_ / "master/r.json", report);
  const Json ebu = state("ebu");
  EXPECT_EQ(ebu["ok"]["master"]["profile"], "ebu");
  EXPECT_NE(ebu["ok"]["fingerprint"], state("stream")["ok"]["fingerprint"]);
}

// Null means the originals can be carried; otherwise the answer is the reason why not.
TEST_F(MasterStateCommand, TellsWhetherTheOriginalsCanBeCarried) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    Json originals;
  };
  // Builds the source from the picture's present stamp, so it must run while the picture is there
  // and after its last change.
  const auto ready = [this] { write_stems("picture.mp4:0:" + file_stamp(folder_ / "picture.mp4")); };
  // The bed is judged before the stems: matching stems do not help once the picture is gone or the
  // bed is muted, absent or of another kind, and a silent picture without stems gives "noBed", not
  // "none". In the case without a picture, ready() comes before the removal because it needs the
  // file for its stamp.
  const std::vector<Case> cases = {
      {"an original bed without stems", nullptr, "none"},
      {"stems of another source", [this] { write_stems("film.mov:0:1:1"); }, "stale"},
      {"stems of this picture", ready, nullptr},
      {"no picture", [&] { ready(); fs::remove(folder_ / "picture.mp4"); }, "noBed"},
      {"a picture without sound",
       [this] { MediaShelf::get().copy("silent.mp4", folder_ / "picture.mp4"); }, "noBed"},
      {"a music-and-effects bed", [&] { ready(); dir_.write(folder_ / "mix.json", mix_text("me", false)); }, "noBed"},
      {"a muted bed", [&] { ready(); dir_.write(folder_ / "mix.json", mix_text("original", true)); }, "noBed"},
      {"no bed", [&] { ready(); dir_.write(folder_ / "mix.json", mix_text("none", false)); }, "noBed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts back stems, picture and mix before each case. The picture is copied before the setup
    // runs, so the stamp taken there is that of the new copy.
    fs::remove_all(folder_ / "stems");
    MediaShelf::get().copy("sound.mp4", folder_ / "picture.mp4");
    dir_.write(folder_ / "mix.json", mix_text("original", false));
    // The first case has no setup; an empty std::function would throw if called.
    if (c.setup) c.setup();
    const Json answer = state();
    ASSERT_TRUE(answer.contains("ok")) << compact(answer);
    EXPECT_EQ(answer["ok"]["originals"], c.originals);
  }
}

TEST_F(MasterStateCommand, RefusesInOrder) {
  struct Case {
    Json args;
    std::string reply;  // its beginning
  };
  // The first two cases also carry an unknown profile, which shows the order: the form of the id,
  // then the project, then the profile. Profile ids are matched exactly, so neither capitals nor a
  // leading space are forgiven. A missing argument is refused before the command runs, with a
  // plain string instead of a code and params.
  const std::vector<Case> cases = {
      {Json{{"id", "../film"}, {"profile", "EBU"}},
       R"({"err":{"code":"request.invalid","params":{"detail":"bad project id"}}})"},
      {Json{{"id", "other"}, {"profile", "EBU"}}, R"({"err":{"code":"project.missing")"},
      {Json{{"id", "film"}, {"profile", "EBU"}},
       R"({"err":{"code":"request.invalid","params":{"detail":"unknown delivery profile EBU"}}})"},
      {Json{{"id", "film"}, {"profile", " ebu"}},
       R"({"err":{"code":"request.invalid","params":{"detail":"unknown delivery profile  ebu"}}})"},
      {Json{{"id", "film"}, {"profile", ""}},
       R"({"err":{"code":"request.invalid","params":{"detail":"unknown delivery profile "}}})"},
      {Json{{"id", "film"}}, R"({"err":"invalid args `profile` for command `master_state`)"},
  };
  for (const Case& c : cases) {
    const std::string reply = compact(call(c.args));
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // reply begins with the expected text.
    EXPECT_EQ(reply.rfind(c.reply, 0), 0u) << reply;
  }
  // Comes last because it breaks the project for any further call.
  fs::remove(folder_ / "script.json");
  EXPECT_EQ(compact(state()), R"({"err":{"code":"project.fileMissing","params":{"file":"script.json"}}})");
}

TEST_F(MasterStateCommand, LeavesTheProjectAsItWasAlsoWhileAnotherJobHoldsIt) {
  // Leftovers that a job's start would recover or clear.
  dir_.write(folder_ / ".processed-next/L1.wav", "half a render");
  dir_.write(folder_ / (".processed-old-1/L1.wav"), "an older render");
  dir_.write(folder_ / "processed/.export-1/mix.wav", "a work mix");
  // A report the command passes over must stay in place too, not be tidied away.
  dir_.write(folder_ / "master/r.json", R"({"v":2})");
  // Taken after the leftovers are written and before the first call, so whatever a call adds,
  // removes or changes shows in the comparison.
  const Tree before = tree_of(folder_);
  {
    // The claim is held to the end of the block. The command still answers, so it takes no claim
    // of its own and can be asked during a render.
    auto claim = claim_project(*studio_, "film");
    ASSERT_TRUE(claim);
    const Json busy = state();
    EXPECT_TRUE(busy.contains("ok")) << compact(busy);
  }
  EXPECT_TRUE(state("acx").contains("ok"));
  EXPECT_EQ(tree_of(folder_), before);
  // The command reports through its reply alone; an event would reach listeners as if something
  // had changed.
  EXPECT_TRUE(harness_.emitter.events().empty());
}

}  // namespace
}  // namespace dubdesk
