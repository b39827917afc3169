/*
 * Runs install_release on archives in a temporary folder: a good one must replace the installed
 * folder as a whole, and a failing one must leave it as it was. Both tests also list the names
 * beside that folder, so leftover work fails them.
 */
#include "update/installer.hpp"

#include <gtest/gtest.h>

#include "core/files.hpp"
#include "release_files.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

using testing::TempFolder;
using testing::read_text;
using testing::release_archive;

// Members are initialised in the order declared, so root must stay above folder, which is derived
// from it.
struct Install {
  TempFolder root;
  std::filesystem::path folder = root / "app";
  Install() {
    root.write(folder / "dubdesk", "old");
    root.write(folder / "models" / "kept.txt", "old model");
  }
};

TEST(InstallRelease, SwapsTheNewFolderIn) {
  Install install;
  install.root.write(install.root / "release" / "dubdesk", "new");
  install.root.write(install.root / "release" / "lib" / "part.so", "part");
  release_archive(install.root / "release", install.root / "r.tar.gz");
  auto installed = install_release(install.root / "r.tar.gz", install.folder, "dubdesk");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, install.folder / "dubdesk");
  EXPECT_EQ(read_text(install.folder / "dubdesk"), "new");
  EXPECT_EQ(read_text(install.folder / "lib" / "part.so"), "part");
  // The folder is replaced, not merged: a file that only the old version had is gone.
  EXPECT_FALSE(std::filesystem::exists(install.folder / "models"));
  // Nothing of the work is left beside the folder.
  EXPECT_EQ(testing::folder_names(install.root.path()),
            (std::set<std::string>{"app", "r.tar.gz", "release"}));
}

TEST(InstallRelease, AFailedStepLeavesTheRunningVersion) {
  Install install;
  install.root.write(install.root / "release" / "other", "x");
  const std::string without_program =
      release_archive(install.root / "release", install.root / "r.tar.gz");
  // The second archive unpacks but holds no "dubdesk". Both rounds use the same install, so the
  // second also relies on the first having left it whole.
  for (const std::string& archive : {std::string("not an archive"), without_program}) {
    install.root.write(install.root / "r.tar.gz", archive);
    auto installed = install_release(install.root / "r.tar.gz", install.folder, "dubdesk");
    ASSERT_FALSE(installed);
    EXPECT_EQ(read_text(install.folder / "dubdesk"), "old");
    EXPECT_EQ(read_text(install.folder / "models" / "kept.txt"), "old model");
    EXPECT_EQ(testing::folder_names(install.root.path()),
              (std::set<std::string>{"app", "r.tar.gz", "release"}));
  }
}

}  // namespace
}  // namespace dubdesk
