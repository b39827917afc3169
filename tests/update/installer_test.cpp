#include "update/installer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "core/files.hpp"
#include "core/process/child_process.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

using testing::TempFolder;

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The release archive of a folder's content, as the release build makes it.
std::string archive_of(const std::filesystem::path& folder, const std::filesystem::path& out) {
  ChildCommand command;
  command.program = *find_program("tar", "/usr/bin:/bin");
  command.args = {"-czf", out.string(), "-C", folder.string(), "."};
  auto child = Child::start(command);
  EXPECT_TRUE(child);
  EXPECT_EQ(*child->wait(), 0);
  return read_text(out);
}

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
  const std::string archive = archive_of(install.root / "release", install.root / "r.tar.gz");
  auto installed = install_release(archive, install.folder, "dubdesk");
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(*installed, install.folder / "dubdesk");
  EXPECT_EQ(read_text(install.folder / "dubdesk"), "new");
  EXPECT_EQ(read_text(install.folder / "lib" / "part.so"), "part");
  EXPECT_FALSE(std::filesystem::exists(install.folder / "models"));
  // Nothing of the work is left beside the folder.
  EXPECT_EQ(testing::folder_names(install.root.path()),
            (std::set<std::string>{"app", "r.tar.gz", "release"}));
}

TEST(InstallRelease, AFailedStepLeavesTheRunningVersion) {
  Install install;
  install.root.write(install.root / "release" / "other", "x");
  const std::string without_program =
      archive_of(install.root / "release", install.root / "r.tar.gz");
  for (const std::string& archive : {std::string("not an archive"), without_program}) {
    auto installed = install_release(archive, install.folder, "dubdesk");
    ASSERT_FALSE(installed);
    EXPECT_EQ(read_text(install.folder / "dubdesk"), "old");
    EXPECT_EQ(read_text(install.folder / "models" / "kept.txt"), "old model");
    EXPECT_EQ(testing::folder_names(install.root.path()),
              (std::set<std::string>{"app", "r.tar.gz", "release"}));
  }
}

}  // namespace
}  // namespace dubdesk
