// auto_import_models: the catalogue files the models folder lacks, copied in from a picked
// folder and verified, each on its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "model_rig.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using test::Rig;
using test::Serve;
using Names = std::set<std::string>;

// The title travels as a command argument, and the first test checks that the folder dialog
// received it.
const Json kImportTitle = Json({{"title", "Models to import"}});

// The dialog's answer is scripted before the command runs, because invoke returns only once there
// is a reply. The reply counts the files this import brought in, not those the folder holds.
Json import_from(Rig& rig, const fs::path& folder) {
  rig.harness.dialogs.answer(folder);
  return rig.invoke("auto_import_models", kImportTitle);
}

TEST(ModelImport, EveryMissingFileOfThePickedFolderComesIn) {
  Rig rig;
  const fs::path picked = rig.scratch / "picked";
  for (const std::string name : {"alpha", "beta", "gamma", "hopped"}) rig.put(picked, name);
  // Two near misses for the fifth catalogue name: a file with the .part ending and a folder called
  // delta. Neither may count, so the reply stays at 4.
  rig.put_bytes(picked, "delta.part", "a partial is not a file");
  fs::create_directories(picked / "delta");  // a folder named like a file
  EXPECT_EQ(import_from(rig, picked), Json({{"ok", 4}}));
  EXPECT_EQ(test::folder_names(rig.default_dir()), (Names{"alpha", "beta", "gamma", "hopped"}));
  for (const std::string name : {"alpha", "beta", "gamma", "hopped"}) {
    EXPECT_TRUE(test::holds(rig.default_dir() / name, rig.bytes(name))) << name;
  }
  const auto events = rig.job_events();
  // Stops the test here when there are no events, since back() on an empty vector is undefined.
  ASSERT_FALSE(events.empty());
  // Progress runs over the whole import and not per file: it may stand still between events but
  // must not fall back when the next file begins.
  for (std::size_t i = 1; i < events.size(); ++i) EXPECT_GE(events[i].second, events[i - 1].second);
  for (const auto& [stage, done] : events) EXPECT_EQ(stage, "import");
  EXPECT_EQ(events.back().second, 1.0);
  EXPECT_EQ(rig.harness.dialogs.requests().at(0).title, "Models to import");
  // Index 2 is the pack "two", made of beta and gamma. Both came in, so auto_models finds 0 bytes
  // missing.
  EXPECT_EQ(rig.invoke("auto_models")["ok"]["packs"][2]["missing"], 0);
}

TEST(ModelImport, AFilePresentAlreadyIsNotImportedAgain) {
  Rig rig;
  rig.put(rig.default_dir(), "alpha");
  const fs::path picked = rig.scratch / "picked";
  // This has alpha's right length but wrong content. Taking it would either fail the digest or
  // replace the good file, so a reply of 1 with alpha unchanged shows that it was left out.
  rig.put_bytes(picked, "alpha", std::string(150000, 'z'));
  rig.put(picked, "beta");
  EXPECT_EQ(import_from(rig, picked), Json({{"ok", 1}}));
  EXPECT_TRUE(test::holds(rig.default_dir() / "alpha", rig.bytes("alpha")));
}

// In catalogue order alpha, beta, gamma: a faulty beta ends the import with alpha in place,
// gamma never reached, and nothing of beta left.
TEST(ModelImport, AFaultyFileStopsTheImportAndLeavesNothingOfItself) {
  struct Case {
    std::string name;
    std::string beta;
    Json reply;
  };
  // The same name and size as in the rig's catalogue give the same bytes, so each case below
  // departs from the right content in just one way.
  const std::string beta = test::model_bytes("beta", 90000);
  std::string wrong = beta;
  // Flipping one bit keeps the length at 90000, which leaves the digest as the only check that can
  // tell.
  wrong[100] ^= 1;
  const Json checksum = Json::parse(R"({"err": {"code": "models.checksum", "params": {"model": "beta"}}})");
  // Expected errors differ by direction: 90001 bytes is reported as a size error, while 89999
  // bytes is reported as a checksum error naming the model.
  const std::vector<Case> cases = {
      {"one byte long", beta + "x", Json::parse(R"({"err": {"code": "models.size"}})")},
      {"one byte short", beta.substr(0, 89999), checksum},
      {"other bytes", wrong, checksum},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new rig for each case, because an alpha left by the previous case would already be present
    // and would not be imported.
    Rig rig;
    const fs::path picked = rig.scratch / "picked";
    rig.put(picked, "alpha");
    rig.put_bytes(picked, "beta", c.beta);
    rig.put(picked, "gamma");
    EXPECT_EQ(import_from(rig, picked), c.reply);
    EXPECT_EQ(test::folder_names(rig.default_dir()), Names{"alpha"});
  }
}

TEST(ModelImport, AFolderWithoutCatalogueNamesImportsNothing) {
  Rig rig;
  const fs::path picked = rig.scratch / "picked";
  rig.put_bytes(picked, "notes.txt", "not a model");
  EXPECT_EQ(import_from(rig, picked), Json({{"ok", 0}}));
  // Even with nothing to copy, one event at 1.0 is expected, so a listener still sees the job
  // finish.
  EXPECT_EQ(rig.job_events(), (std::vector<std::pair<std::string, double>>{{"import", 1.0}}));
  EXPECT_TRUE(test::folder_names(rig.default_dir()).empty());
}

TEST(ModelImport, ACancelledDialogAnswersNull) {
  Rig rig;
  rig.harness.dialogs.cancel();
  // Null tells a cancelled dialog from an import that found nothing, which answers 0. No job
  // begins and the models folder is not created.
  EXPECT_EQ(rig.invoke("auto_import_models", kImportTitle), Json({{"ok", nullptr}}));
  EXPECT_TRUE(rig.job_events().empty());
  EXPECT_FALSE(fs::exists(rig.default_dir()));
}

// A FIFO under a catalogue name would hold the import on its open: it is no file to import.
TEST(ModelImport, AFifoUnderACatalogueNameIsPassedOver) {
  Rig rig;
  const fs::path picked = rig.scratch / "picked";
  fs::create_directories(picked);
  // If the FIFO were not made, alpha would merely be absent and the test would pass without
  // testing anything, hence the assertion.
  ASSERT_EQ(::mkfifo((picked / "alpha").c_str(), 0600), 0);
  rig.put(picked, "beta");
  EXPECT_EQ(import_from(rig, picked), Json({{"ok", 1}}));
  EXPECT_EQ(test::folder_names(rig.default_dir()), Names{"beta"});
}

// An import begins a job on the shared counter: a running download stops; the interrupted
// download's partial is emptied when the import writes that file.
TEST(ModelImport, AnImportStopsARunningDownload) {
  Rig rig;
  rig.server.serve("alpha", Serve::Stall);
  auto running = rig.start("auto_download", Json({{"packs", {"one"}}}));
  // The partial must hold bytes before the import starts. Otherwise the import could begin its job
  // first and the download would not be the one interrupted.
  ASSERT_TRUE(test::eventually([&] { return test::length_of(rig.default_dir() / "alpha.part") > 0; }));
  const fs::path picked = rig.scratch / "picked";
  rig.put(picked, "beta");
  EXPECT_EQ(import_from(rig, picked), Json({{"ok", 1}}));
  ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(running.get(), Json::parse(R"({"err": {"code": "cancelled"}})"));
  EXPECT_TRUE(test::holds(rig.default_dir() / "beta", rig.bytes("beta")));
  // The import wrote only beta, so the stopped download keeps its partial.
  EXPECT_TRUE(fs::exists(rig.default_dir() / "alpha.part"));
}

TEST(ModelImport, AnInterruptedDownloadsPartialIsReplacedByTheImport) {
  Rig rig;
  // 40000 wrong bytes: continuing after them instead of emptying the partial would give a file
  // that fails its digest.
  rig.put_bytes(rig.default_dir(), "alpha.part", std::string(40000, 'z'));
  const fs::path picked = rig.scratch / "picked";
  rig.put(picked, "alpha");
  EXPECT_EQ(import_from(rig, picked), Json({{"ok", 1}}));
  EXPECT_EQ(test::folder_names(rig.default_dir()), Names{"alpha"});
  EXPECT_TRUE(test::holds(rig.default_dir() / "alpha", rig.bytes("alpha")));
}

}  // namespace
}  // namespace dubdesk
