// pick_models and default_models: the model files copied and verified into another folder,
// the choice recorded and the old folder cleared, or everything the move made undone.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "auto/models_move.hpp"
#include "model_rig.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using test::Rig;
using test::Serve;
using Names = std::set<std::string>;

const Json kMovedThere = Json({{"ok", true}});
const Json kMoveTitle = Json({{"title", "Models folder"}});

Json move_by_dialog(Rig& rig, const fs::path& folder) {
  rig.harness.dialogs.answer(folder);
  return rig.invoke("pick_models", kMoveTitle);
}

Json info_of(Rig& rig) { return rig.invoke("auto_models")["ok"]; }

TEST(ModelsMove, ToAFreshFolderAndBack) {
  Rig rig;
  const fs::path old_dir = rig.default_dir();
  rig.put(old_dir, "alpha");
  rig.put(old_dir, "beta");
  rig.put_bytes(old_dir, "gamma.part", rig.bytes("gamma").substr(0, 1234));
  const fs::path target = rig.scratch / "disk" / "models";

  EXPECT_EQ(move_by_dialog(rig, target), kMovedThere);
  EXPECT_EQ(test::folder_names(target), (Names{"alpha", "beta", "gamma.part"}));
  for (const std::string name : {"alpha", "beta"}) {
    EXPECT_TRUE(test::holds(target / name, rig.bytes(name))) << name;
  }
  EXPECT_TRUE(test::holds(target / "gamma.part", rig.bytes("gamma").substr(0, 1234)));
  EXPECT_EQ(rig.models_setting(), target.string());
  EXPECT_FALSE(fs::exists(old_dir)) << "the old folder is cleared and removed";
  const Json info = info_of(rig);
  EXPECT_EQ(info["dir"], target.string());
  EXPECT_EQ(info["custom"], true);
  EXPECT_EQ(info["packs"][1]["missing"], 0) << "pair is complete in the new folder";
  const auto events = rig.job_events();
  ASSERT_FALSE(events.empty());
  for (const auto& [stage, done] : events) EXPECT_EQ(stage, "move");
  EXPECT_EQ(events.back().second, 1.0);
  EXPECT_EQ(rig.harness.dialogs.requests().at(0).title, "Models folder");

  EXPECT_EQ(rig.invoke("default_models"), test::kOkNull);
  EXPECT_EQ(rig.models_setting(), nullptr);
  EXPECT_EQ(test::folder_names(old_dir), (Names{"alpha", "beta", "gamma.part"}));
  EXPECT_TRUE(test::holds(old_dir / "beta", rig.bytes("beta")));
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(info_of(rig)["custom"], false);
}

// The current folder, however it is spelled, is no move: nothing is touched and no job
// begins, and the default folder clears the entry.
TEST(ModelsMove, TheCurrentFolderTouchesNothing) {
  Rig rig;
  rig.put(rig.default_dir(), "alpha");
  rig.scratch.write(rig.settings(), R"({"models": "stale", "library": "/films"})");
  const JobTicket running = rig.automation->job_counter.begin();
  EXPECT_EQ(move_by_dialog(rig, rig.default_dir().string() + "/"), kMovedThere);
  EXPECT_EQ(rig.models_setting(), nullptr);
  EXPECT_NE(test::read_bytes(rig.settings()).find("/films"), std::string::npos);
  EXPECT_FALSE(running.stale());
  EXPECT_EQ(test::folder_names(rig.default_dir()), Names{"alpha"});
  EXPECT_EQ(rig.job_events(), (std::vector<std::pair<std::string, double>>{{"move", 1.0}}));

  rig.harness.emitter.clear();
  EXPECT_EQ(rig.invoke("default_models"), test::kOkNull);
  EXPECT_EQ(rig.job_events(), (std::vector<std::pair<std::string, double>>{{"move", 1.0}}));
  EXPECT_EQ(test::folder_names(rig.default_dir()), Names{"alpha"});
}

// A custom current folder spelled with a trailing separator: the entry stays as it is.
TEST(ModelsMove, ACustomCurrentFolderWithATrailingSeparatorStays) {
  Rig rig;
  const fs::path custom = rig.scratch / "custom";
  rig.put(custom, "alpha");
  EXPECT_EQ(move_by_dialog(rig, custom), kMovedThere);
  const std::string settings = test::read_bytes(rig.settings());
  EXPECT_EQ(move_by_dialog(rig, custom.string() + "/"), kMovedThere);
  EXPECT_TRUE(test::holds(rig.settings(), settings));
  EXPECT_EQ(info_of(rig)["dir"], custom.string());
}

// A damaged file in the old folder fails its digest: what the move made is deleted and the
// old folder stays in use.
TEST(ModelsMove, ADamagedSourceFileUndoesTheMove) {
  Rig rig;
  const fs::path old_dir = rig.default_dir();
  rig.put(old_dir, "alpha");
  std::string damaged = rig.bytes("beta");
  damaged[5000] ^= 1;
  rig.put_bytes(old_dir, "beta", damaged);
  const fs::path target = rig.scratch / "target";
  EXPECT_EQ(move_by_dialog(rig, target),
            Json::parse(R"({"err": {"code": "models.checksum", "params": {"model": "beta"}}})"));
  EXPECT_TRUE(test::folder_names(target).empty()) << "alpha's copy is deleted again";
  EXPECT_EQ(test::folder_names(old_dir), (Names{"alpha", "beta"}));
  EXPECT_EQ(rig.models_setting(), "absent");
  EXPECT_EQ(info_of(rig)["dir"], old_dir.string());
}

// A commit that cannot record the folder undoes the move, carried partial files included;
// a partial already in the target that was replaced keeps the carried bytes.
TEST(ModelsMove, PartialsAreCarriedAndRolledBack) {
  Rig rig;
  const fs::path old_dir = rig.default_dir();
  rig.put(old_dir, "alpha");
  rig.put_bytes(old_dir, "beta.part", rig.bytes("beta").substr(0, 5000));
  rig.put_bytes(old_dir, "gamma.part", rig.bytes("gamma").substr(0, 9000));
  const fs::path target = rig.scratch / "target";
  rig.put_bytes(target, "gamma.part", rig.bytes("gamma").substr(0, 100));
  // A folder where settings.json should be: it cannot be read, so it is not written.
  fs::create_directories(rig.settings());
  const Json reply = move_by_dialog(rig, target);
  ASSERT_TRUE(reply.contains("err")) << reply;
  EXPECT_EQ(reply["err"]["code"], "file.unreadable");
  EXPECT_EQ(test::folder_names(target), Names{"gamma.part"}) << "alpha and beta.part were made by the move";
  EXPECT_EQ(test::length_of(target / "gamma.part"), 9000u);
  EXPECT_EQ(test::folder_names(old_dir), (Names{"alpha", "beta.part", "gamma.part"}));
  EXPECT_EQ(info_of(rig)["dir"], old_dir.string());
}

// An old partial no longer than the target's stays behind and goes with the old folder.
TEST(ModelsMove, AShorterOldPartialIsNotCarried) {
  Rig rig;
  const fs::path old_dir = rig.default_dir();
  rig.put_bytes(old_dir, "gamma.part", rig.bytes("gamma").substr(0, 100));
  rig.put_bytes(old_dir, "notes.txt", "mine");
  const fs::path target = rig.scratch / "target";
  rig.put_bytes(target, "gamma.part", rig.bytes("gamma").substr(0, 100));
  EXPECT_EQ(move_by_dialog(rig, target), kMovedThere);
  EXPECT_EQ(test::folder_names(target), Names{"gamma.part"});
  EXPECT_EQ(test::folder_names(old_dir), Names{"notes.txt"}) << "a folder with other files stays";
}

// The target's own files: a verified one is kept and not copied, one of the right length
// with other bytes is deleted before the copies.
TEST(ModelsMove, TheTargetsFilesAreVerifiedFirst) {
  Rig rig;
  const fs::path old_dir = rig.default_dir();
  rig.put(old_dir, "alpha");
  const fs::path target = rig.scratch / "target";
  rig.put(target, "alpha");
  rig.put_bytes(target, "beta", std::string(90000, 'z'));
  EXPECT_EQ(move_by_dialog(rig, target), kMovedThere);
  EXPECT_EQ(test::folder_names(target), Names{"alpha"}) << "the wrong beta is gone, and none came";
  EXPECT_TRUE(test::holds(target / "alpha", rig.bytes("alpha")));
  // Nothing was copied: the only event is the final one.
  EXPECT_EQ(rig.job_events(), (std::vector<std::pair<std::string, double>>{{"move", 1.0}}));
  EXPECT_FALSE(fs::exists(old_dir));
}

TEST(ModelsMove, AMissingOldFolderStillSwitches) {
  Rig rig;
  const fs::path gone = rig.scratch / "gone";
  EXPECT_EQ(move_by_dialog(rig, gone), kMovedThere);
  fs::remove_all(gone);
  rig.harness.emitter.clear();
  const fs::path target = rig.scratch / "target";
  EXPECT_EQ(move_by_dialog(rig, target), kMovedThere);
  EXPECT_EQ(rig.models_setting(), target.string());
  EXPECT_EQ(info_of(rig)["dir"], target.string());
  EXPECT_EQ(rig.job_events(), (std::vector<std::pair<std::string, double>>{{"move", 1.0}}));
}

// settings.json keeps text: a folder whose path is not valid UTF-8 is refused before any
// file is made, and the folder is free again at once.
TEST(ModelsMove, AFolderWithoutATextPathIsRefused) {
  Rig rig;
  rig.put(rig.default_dir(), "alpha");
  const fs::path target = rig.scratch / "bad\xff" / "models";
  EXPECT_EQ(move_by_dialog(rig, target),
            Json::parse(R"({"err": {"code": "models.folder", "params": {"detail": "the folder's path is not valid UTF-8"}}})"));
  EXPECT_FALSE(fs::exists(target.parent_path()));
  EXPECT_EQ(info_of(rig)["dir"], rig.default_dir().string());
  EXPECT_EQ(move_by_dialog(rig, rig.scratch / "target"), kMovedThere) << "the lock was let go";
}

TEST(ModelsMove, TheDialogTitleAndACancelledDialog) {
  Rig rig;
  rig.harness.dialogs.cancel();
  EXPECT_EQ(rig.invoke("pick_models", kMoveTitle), Json({{"ok", false}}));
  EXPECT_EQ(rig.invoke("pick_models", Json({{"title", "two\nlines"}})),
            Json::parse(R"({"err": {"code": "request.invalid", "params": {"detail": "a dialog title is one line of up to 120 characters"}}})"));
  EXPECT_EQ(rig.harness.dialogs.requests().size(), 1u) << "no dialog for a bad title";
  EXPECT_TRUE(rig.job_events().empty());
}

// A download holds the folder: a move is refused and the download goes on.
TEST(ModelsMove, AMoveIsRefusedWhileADownloadRuns) {
  Rig rig;
  rig.server.serve("alpha", Serve::Stall);
  auto running = rig.start("auto_download", Json({{"packs", {"one"}}}));
  ASSERT_TRUE(test::eventually([&] { return test::length_of(rig.default_dir() / "alpha.part") > 0; }));
  const Json busy = Json::parse(R"({"err": {"code": "models.busy"}})");
  EXPECT_EQ(move_by_dialog(rig, rig.scratch / "target"), busy);
  EXPECT_EQ(rig.invoke("default_models"), busy);
  EXPECT_FALSE(fs::exists(rig.scratch / "target"));
  EXPECT_EQ(running.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
  EXPECT_EQ(rig.invoke("auto_cancel"), test::kOkNull);
  EXPECT_EQ(running.get(), Json::parse(R"({"err": {"code": "cancelled"}})"));
}

// A move held in its first copy refuses every user of the folder at once.
TEST(ModelsMove, UsersAreRefusedWhileAMoveRuns) {
  Rig rig;
  rig.put(rig.default_dir(), "gamma");
  std::mutex mutex;
  std::condition_variable changed;
  bool holding = false;
  bool release = false;
  std::thread mover([&] {
    const auto moved = move_models_folder(*rig.automation, rig.scratch / "target", [&](double) {
      std::unique_lock lock(mutex);
      holding = true;
      changed.notify_all();
      changed.wait(lock, [&] { return release; });
    });
    EXPECT_TRUE(moved) << error_text(moved.error());
  });
  {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return holding; });
  }
  const Json moving = Json::parse(R"({"err": {"code": "models.moving"}})");
  EXPECT_EQ(rig.invoke("auto_models"), moving);
  EXPECT_EQ(rig.invoke("auto_download", Json({{"packs", {"two"}}})), moving);
  rig.put(rig.scratch / "picked", "beta");
  rig.harness.dialogs.answer(rig.scratch / "picked");
  EXPECT_EQ(rig.invoke("auto_import_models", kMoveTitle), moving);
  EXPECT_EQ(move_by_dialog(rig, rig.scratch / "other"), Json::parse(R"({"err": {"code": "models.busy"}})"));
  EXPECT_TRUE(rig.server.seen().empty());
  {
    std::lock_guard lock(mutex);
    release = true;
  }
  changed.notify_all();
  mover.join();
  EXPECT_EQ(info_of(rig)["dir"], (rig.scratch / "target").string());
}

// auto_cancel during a copy: the move's copies are deleted and nothing switches.
TEST(ModelsMove, ACancelledMoveChangesNothing) {
  Rig rig;
  rig.put(rig.default_dir(), "alpha");
  rig.put(rig.default_dir(), "gamma");
  const fs::path target = rig.scratch / "target";
  bool cancelled = false;
  const auto moved = move_models_folder(*rig.automation, target, [&](double fraction) {
    // Once alpha is copied, in gamma's first chunk.
    if (!cancelled && fraction > 150000.0 / 450000.0) {
      cancelled = true;
      rig.automation->job_counter.cancel();
    }
  });
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), error_new(ErrorCode::Cancelled));
  EXPECT_TRUE(test::folder_names(target).empty());
  EXPECT_EQ(test::folder_names(rig.default_dir()), (Names{"alpha", "gamma"}));
  EXPECT_EQ(rig.models_setting(), "absent");
}

}  // namespace
}  // namespace dubdesk
