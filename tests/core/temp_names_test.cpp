// Temporary names and their sweep: a name is dead when its process has ended or its id now
// belongs to a process started at another time; the sweep removes exactly the dead entries,
// files and folders alike, and the remembered folders are swept and forgotten once gone.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "core/temp_names.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// The id of a process that has ended and been reaped.
pid_t ended_pid() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

std::string with_owner(const std::string& pid, const std::string& start, const std::string& suffix = "") {
  return ".film.mp3.tmp-" + pid + "-" + start + suffix;
}

TEST(TempNames, TellTheDeadFromTheLivingAndFromOtherNames) {
  const std::string own = temp_name("film.mp3", ".part.mp3");
  ASSERT_TRUE(own.starts_with(".film.mp3.tmp-" + std::to_string(::getpid()) + "-")) << own;
  ASSERT_TRUE(own.ends_with(".part.mp3")) << own;
  const std::string start = own.substr(own.rfind('-') + 1, own.size() - own.rfind('-') - 1 - 9);
  ASSERT_FALSE(start.empty());
  const std::string pid = std::to_string(::getpid());
  const struct {
    std::string name;
    bool dead;
  } cases[] = {
      {own, false},
      {temp_name("export"), false},
      {temp_name("export", "-2"), false},
      {with_owner(pid, start), false},
      {with_owner(pid, start + "1"), true},  // the id reused by a later process
      {with_owner(std::to_string(ended_pid()), "5", ".part.wav"), true},
      {with_owner(std::to_string(ended_pid()), "5", "-3"), true},
      {"film.mp3.tmp-1-2", false},            // not hidden
      {with_owner(pid, ""), false},           // no start
      {with_owner("", start), false},         // no id
      {with_owner("0", "1"), false},
      {with_owner(pid, start, "x"), false},   // the suffix starts otherwise
      {".film.wav.123.4.tmp", false},         // another form
      {".export-123", false},
  };
  for (const auto& c : cases) EXPECT_EQ(dead_temp_name(c.name), c.dead) << c.name;
}

TEST(TempNames, TheSweepRemovesTheDeadAndTheRememberedFoldersAreSwept) {
  testing::TempFolder dir;
  const std::string gone = std::to_string(ended_pid());
  const fs::path place = dir / "out";
  dir.write(place / with_owner(gone, "7", ".part.mp3"), "half");
  dir.write(place / (".stems.export.tmp-" + gone + "-7") / "roles/a.wav", "half");
  dir.write(place / temp_name("export") / "a.wav", "being written");
  dir.write(place / "film.mp3", "whole");
  sweep_dead_temps(place);
  EXPECT_EQ(testing::folder_names(place), (std::set<std::string>{temp_name("export"), "film.mp3"}));
  sweep_dead_temps(dir / "missing");  // passed over

  const fs::path list = dir / "settings/temp-folders.txt";
  const fs::path other = dir / "other";
  dir.write(other / with_owner(gone, "9"), "half");
  dir.write(place / with_owner(gone, "9"), "half");
  remember_temp_folder(list, place);
  remember_temp_folder(list, other);
  remember_temp_folder(list, place);  // once, the newest last
  remember_temp_folder(list, dir / "vanishing");
  EXPECT_EQ(testing::read_bytes(list), other.string() + "\n" + place.string() + "\n" + (dir / "vanishing").string() + "\n");
  sweep_remembered_folders(list);
  EXPECT_EQ(testing::folder_names(other), std::set<std::string>{});
  EXPECT_EQ(testing::folder_names(place), (std::set<std::string>{temp_name("export"), "film.mp3"}));
  EXPECT_EQ(testing::read_bytes(list), other.string() + "\n" + place.string() + "\n");
}

}  // namespace
}  // namespace dubdesk
