// The lock over a project's documents, within the process and across processes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/opened_path.hpp"
#include "project/project_lock.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// Whether another process could take the folder's advisory lock right now.
bool free_for_another_process(const fs::path& folder) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::_exit(fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(ProjectLock, OtherProcessesWaitUntilTheLastHoldOfTheThreadEnds) {
  testing::TempFolder temp;
  const fs::path folder = temp / "film";
  fs::create_directories(folder);
  ASSERT_TRUE(free_for_another_process(folder));
  {
    auto outer = lock_project(folder);
    ASSERT_TRUE(outer);
    EXPECT_FALSE(free_for_another_process(folder));
    {
      // The same folder by another path (a descriptor's entry in /proc, as a save reaches
      // its files) is the same lock, which the holding thread takes again.
      const auto opened = OpenedPath::open(folder, O_DIRECTORY);
      ASSERT_TRUE(opened);
      auto inner = lock_project(opened->path());
      ASSERT_TRUE(inner);
    }
    EXPECT_FALSE(free_for_another_process(folder));
  }
  EXPECT_TRUE(free_for_another_process(folder));
}

TEST(ProjectLock, AMissingFolderIsAMissingProject) {
  testing::TempFolder temp;
  const auto locked = lock_project(temp / "gone");
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error(), error_new(ErrorCode::ProjectMissing));
}

}  // namespace
}  // namespace dubdesk
