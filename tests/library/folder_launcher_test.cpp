// Programs started for the desktop run on their own, with exactly the arguments given.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "library/folder_launcher.hpp"
#include "library_fixture.hpp"

namespace dubdesk {
namespace {

using namespace library_test;

TEST(FolderLauncher, StartsTheProgramWithItsArgumentsWithoutWaiting) {
  TempDir dir;
  const fs::path out = dir / "out";
  const fs::path folder = dir / "a folder; with 'quotes'";
  // The child waits a little before it writes, so the start cannot have waited for it.
  ASSERT_TRUE(start_detached("sh", {"-c", "sleep 0.2; printf %s \"$1\" > \"$2\"", "sh",
                                    folder.string(), out.string()}));
  EXPECT_FALSE(fs::exists(out));
  std::optional<std::string> written;
  for (int i = 0; i < 250; ++i) {
    written = read_text(out);
    if (written && !written->empty()) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(written, folder.string());
}

TEST(FolderLauncher, AProgramThatCannotStartIsReported) {
  auto failed = start_detached("dubdesk-no-such-program", {"/tmp"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace dubdesk
