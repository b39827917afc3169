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

TEST(FolderLauncher, TheProgramOutlivesTheThreadThatStartedIt) {
  // Children that must die with the studio are tied to the thread that started them; a
  // desktop program is not, so the end of a command's worker thread leaves it running.
  TempDir dir;
  const fs::path out = dir / "out";
  std::thread starter([&] {
    EXPECT_TRUE(start_detached("sh", {"-c", "sleep 0.3; printf ran > \"$1\"", "sh", out.string()}));
  });
  starter.join();
  std::optional<std::string> written;
  for (int i = 0; i < 250 && !(written && !written->empty()); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    written = read_text(out);
  }
  EXPECT_EQ(written, "ran");
}

TEST(FolderLauncher, AProgramThatCannotStartIsReported) {
  auto failed = start_detached("dubdesk-no-such-program", {"/tmp"});
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), std::errc::no_such_file_or_directory);
}

}  // namespace
}  // namespace dubdesk
