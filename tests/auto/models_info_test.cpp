// auto_models through the command harness: the models folder, its usability and how much
// of each pack it holds.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "auto/auto_state.hpp"
#include "auto/commands.hpp"
#include "core/command/command_table.hpp"
#include "core/json/writer.hpp"
#include "support/invoke_harness.hpp"
#include "support/recorded_answers.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::InvokeHarness;
using testing::reply_json;

// A pack's id and its full size in bytes, as auto_models should report them.
struct PackRow {
  const char* id;
  std::uint64_t size;
};
// The order matters, since the tests match rows to the answer by index. Sizes are written out
// rather than summed from the catalogue, so a changed catalogue shows up as a failure. Files
// shared by packs count in each of them, so the sizes do not add up to the disk space needed.
const std::vector<PackRow> kPacks = {{"turbo", 910663065},     {"large", 1117615193},
                                     {"translate", 1671227060}, {"separate", 304321552},
                                     {"separateFilm", 157487322}, {"demo", 14965645}};

// A sparse file of the length, made the way an operator would.
void truncate_to(const fs::path& file, std::uint64_t size) {
  const std::string command = "truncate -s " + std::to_string(size) + " '" + file.string() + "'";
  // A failed ASSERT leaves only this helper; the calling test records the failure and carries on.
  ASSERT_EQ(std::system(command.c_str()), 0);
}

// The command as the shell calls it, over this state.
Json auto_models(const std::shared_ptr<Auto>& automation) {
  // Table and harness are new for each call, while the state is passed in. Several calls in one
  // test therefore see the same automation and its folder lock.
  CommandTable table;
  install_auto(table);
  InvokeHarness harness(&table);
  harness.state().manage(automation);
  return reply_json(harness.invoke("auto_models"));
}

// Each test calls start or start_without_settings before models(), because automation_ is empty
// until then. Starting again replaces the state but keeps the scratch folder, so files and folders
// made earlier in the test remain.
class AutoModels : public ::testing::Test {
 protected:
  // The state as start-up makes it from settings.json with this "models" value.
  void start(const Json& models) {
    // The settings must be on disk before the state is made, as new_auto_state receives only their
    // path.
    scratch_.write(scratch_ / "data" / "settings.json",
                   json_text(Json({{"models", models}}), JsonLayout::Compact).value());
    start_without_settings();
  }
  void start_without_settings() {
    automation_ = new_auto_state(scratch_ / "data" / "settings.json", default_dir());
  }
  fs::path default_dir() const { return scratch_ / "data" / "models"; }
  Json models() { return auto_models(automation_); }
  // missing of each pack, in table order.
  std::vector<std::uint64_t> missing(const Json& reply) {
    std::vector<std::uint64_t> out;
    for (const Json& pack : reply["ok"]["packs"]) out.push_back(pack["missing"].get<std::uint64_t>());
    return out;
  }

  testing::TempFolder scratch_;
  std::shared_ptr<Auto> automation_;
};

TEST_F(AutoModels, AnEmptyDefaultFolderIsCreatedAndEveryPackIsMissing) {
  start_without_settings();
  // Makes sure the folder found later was created by the command and not by the set-up.
  ASSERT_FALSE(fs::exists(default_dir()));
  const Json reply = models();
  testing::record_answer("auto_models_none", reply);
  ASSERT_TRUE(reply.contains("ok")) << reply;
  const Json& info = reply["ok"];
  std::vector<std::string> keys;
  for (const auto& [key, value] : info.items()) keys.push_back(key);
  // Comparing the keys as a vector checks their order in the answer as well as their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"dir", "custom", "problem", "packs"}));
  EXPECT_EQ(info["dir"], default_dir().string());
  EXPECT_EQ(info["custom"], false);
  EXPECT_EQ(info["problem"], nullptr);
  EXPECT_TRUE(fs::is_directory(default_dir()));
  EXPECT_TRUE(fs::is_empty(default_dir())) << "the probe file is gone";
  // The loop indexes both lists by the same i, so unequal lengths have to stop the test here.
  ASSERT_EQ(info["packs"].size(), kPacks.size());
  for (std::size_t i = 0; i < kPacks.size(); ++i) {
    const Json& pack = info["packs"][i];
    SCOPED_TRACE(kPacks[i].id);
    EXPECT_EQ(pack["id"], kPacks[i].id);
    EXPECT_EQ(pack["licence"], builtin_catalogue().packs[i].licence);
    EXPECT_EQ(pack["size"], kPacks[i].size);
    // With an empty folder, the missing bytes are the pack's whole size.
    EXPECT_EQ(pack["missing"], kPacks[i].size);
    std::vector<std::string> fields;
    for (const auto& [key, value] : pack.items()) fields.push_back(key);
    EXPECT_EQ(fields, (std::vector<std::string>{"id", "licence", "size", "missing"}));
  }
}

TEST_F(AutoModels, FilesOfExactlyTheCatalogueSizesMakePacksPresent) {
  start_without_settings();
  fs::create_directories(default_dir());
  // The sparse files hold only zeros, yet they make the pack present: this command goes by name
  // and length and does not check digests.
  for (const auto& file : builtin_catalogue().packs[0].files) {
    truncate_to(default_dir() / file->name, file->size);
  }
  // This one file is the whole "separate" pack, so index 3 drops to 0 below.
  truncate_to(default_dir() / "htdemucs.onnx", 304321552);
  // With turbo complete, large lacks only its own recognition model.
  const Json complete = models();
  testing::record_answer("auto_models_turbo", complete);
  // Large goes from 1117615193 to 1081140203 missing bytes, so 36474990 of its bytes come from
  // files it shares with turbo.
  EXPECT_EQ(missing(complete),
            (std::vector<std::uint64_t>{0, 1081140203, 1671227060, 0, 157487322, 14965645}));

  // A byte more or less is not the file.
  for (const std::uint64_t size : {304321551ull, 304321553ull}) {
    SCOPED_TRACE(size);
    truncate_to(default_dir() / "htdemucs.onnx", size);
    // A file of the wrong length counts as wholly missing: one byte short still gives the full
    // 304321552, not 1.
    EXPECT_EQ(missing(models())[3], 304321552u);
  }
  // One byte short of 885098, so the shared file drops out of both packs. Turbo then lacks 885098
  // bytes, and large lacks 1081140203 + 885098 = 1082025301.
  truncate_to(default_dir() / "ggml-silero-v6.2.0.bin", 885097);
  const auto now = missing(models());
  EXPECT_EQ(now[0], 885098u);
  EXPECT_EQ(now[1], 1081140203u + 885098u) << "a shared file counts in both packs";
}

TEST_F(AutoModels, TheSettingsChooseTheFolderOnlyWithAnAbsolutePath) {
  const fs::path chosen = scratch_ / "elsewhere" / "models";
  struct Case {
    std::string name;
    Json models;
    fs::path dir;
    bool custom;
  };
  // The last two cases keep dir as the settings spell it, yet custom is false: the folders are
  // compared by where they lead and not by their text. Values that are not absolute paths fall
  // back to the default folder without an error.
  const std::vector<Case> cases = {
      {"absolute", chosen.string(), chosen, true},
      {"relative", "models", default_dir(), false},
      {"a number", 7, default_dir(), false},
      {"null", nullptr, default_dir(), false},
      {"the default with a trailing separator", default_dir().string() + "/",
       default_dir().string() + "/", false},
      {"the default through ..", (scratch_ / "data" / ".." / "data" / "models").string(),
       scratch_ / "data" / ".." / "data" / "models", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewrites the settings and makes a new state, so each case is read as at start-up.
    start(c.models);
    const Json reply = models();
    ASSERT_TRUE(reply.contains("ok")) << reply;
    EXPECT_EQ(reply["ok"]["dir"], c.dir.string());
    EXPECT_EQ(reply["ok"]["custom"], c.custom);
    // The command creates the folder it settles on, whether chosen or default.
    EXPECT_TRUE(fs::is_directory(c.dir));
  }
  // Another case of letters is another folder on Linux.
  std::string shouted = default_dir().string();
  // Replaces the last 6 characters, the "models" that ends the default path.
  shouted.replace(shouted.size() - 6, 6, "MODELS");
  start(shouted);
  EXPECT_EQ(models()["ok"]["custom"], true);
}

TEST_F(AutoModels, AFolderThatCannotBeMadeIsTheProblemOfTheAnswer) {
  // A plain file stands where the parent folder should be, so creating "models" beneath it fails
  // with the not-a-directory error.
  scratch_.write(scratch_ / "blocker", "a file where a folder should be");
  start((scratch_ / "blocker" / "models").string());
  const Json reply = models();
  ASSERT_TRUE(reply.contains("ok")) << reply;
  // The expected detail is taken from the system's own message for that error, so the test does
  // not fix its wording.
  const std::string text = std::make_error_code(std::errc::not_a_directory).message();
  // An unusable folder is reported inside an ok answer, so the caller still gets the list of
  // packs.
  EXPECT_EQ(reply["ok"]["problem"],
            Json({{"code", "models.folder"}, {"params", {{"detail", text}}}}));
  // Neither this folder nor the default one (never made here) has a canonical form.
  EXPECT_EQ(reply["ok"]["custom"], false);
  ASSERT_EQ(reply["ok"]["packs"].size(), kPacks.size());
  for (std::size_t i = 0; i < kPacks.size(); ++i) {
    // Nothing can be present in a folder that cannot be made, so every pack lacks its full size.
    EXPECT_EQ(reply["ok"]["packs"][i]["missing"], kPacks[i].size) << kPacks[i].id;
  }
}

TEST_F(AutoModels, AMoveHoldingTheFolderRefusesTheAnswer) {
  start_without_settings();
  {
    // Holds the models folder the way a move does. The command has to refuse at once: waiting for
    // a lock that this test holds while it awaits the reply would hang.
    auto moving = automation_->models_dir.lock();
    ASSERT_TRUE(moving);
    EXPECT_EQ(models(), Json({{"err", {{"code", "models.moving"}}}}));
  }
  // Leaving the block gave the folder back, so the same state answers again.
  EXPECT_TRUE(models().contains("ok"));
}

}  // namespace
}  // namespace dubdesk
