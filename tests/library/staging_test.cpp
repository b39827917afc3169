// New projects are built in hidden staging folders and put in place by one rename.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/commit.hpp"
#include "library_fixture.hpp"
#include "project/project_id.hpp"
#include "project/staging.hpp"

namespace dubdesk {
namespace {

using namespace library_test;

// The closing hyphen belongs to the prefix: without it, process 12 would take the folders of
// process 120 for its own.
const std::string kOwnPrefix = ".import-" + std::to_string(::getpid()) + "-";

std::vector<std::string> entry_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no fixed order, so the names are sorted to make whole listings
  // comparable.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Staging, FoldersAreNewMarkedAndHidden) {
  TempDir dir;
  // Both the library and its parent are absent, so creating the first staging folder has to create
  // them as well.
  const fs::path library = dir / "missing" / "library";
  const auto studio = make_studio(dir, library);
  // Builds begun within the same second each get a folder of their own.
  std::vector<StagingFolder> folders;
  for (int i = 0; i < 3; ++i) {
    auto folder = create_staging_folder(*studio);
    ASSERT_TRUE(folder) << error_text(folder.error());
    EXPECT_EQ(folder->path().parent_path(), library);
    const std::string name = folder->path().filename().string();
    EXPECT_TRUE(name.starts_with(kOwnPrefix)) << name;
    EXPECT_FALSE(folder->committed());
    EXPECT_EQ(entry_names(folder->path()), std::vector<std::string>{".halvorne-staging"});
    EXPECT_EQ(fs::file_size(folder->path() / ".halvorne-staging"), 0u);
    for (const auto& earlier : folders) EXPECT_NE(earlier.path(), folder->path());
    // Ownership moves into the vector, and again when the vector grows. The emptied objects are
    // destroyed along the way and must not remove a folder that now belongs to another.
    folders.push_back(std::move(*folder));
  }
  // The stamp is the compact UTC time to the second.
  const std::string first = folders.front().path().filename().string();
  // Sixteen characters as in 20250102T030405Z: eight for the date, the T at index 8, six for the
  // time and the Z at index 15. A further suffix for builds in the same second would come after
  // them.
  const std::string stamp = first.substr(kOwnPrefix.size(), 16);
  EXPECT_EQ(stamp.size(), 16u);
  EXPECT_EQ(stamp[8], 'T');
  EXPECT_EQ(stamp[15], 'Z');

  // Dropping a folder that was never committed removes it with all it holds.
  write_text(folders.front().path() / "script.json", "{}");
  const fs::path dropped = folders.front().path();
  // Erasing the first element move-assigns the later ones forward. So the assignment itself has to
  // remove the folder it overwrites, while the two folders that are passed on must survive.
  folders.erase(folders.begin());
  EXPECT_FALSE(fs::exists(dropped));
  folders.clear();
  EXPECT_TRUE(entry_names(library).empty());
}

TEST(Staging, CreationFailures) {
  TempDir dir;
  EXPECT_EQ(create_staging_folder(*make_studio(dir, std::nullopt)).error(),
            error_new(ErrorCode::LibraryNotChosen));

  write_text(dir / "file", "x");
  // The library's parent is a regular file, so the folder cannot be created. The error names the
  // staging folder that was attempted, not the library.
  auto failed = create_staging_folder(*make_studio(dir, dir / "file" / "library"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ErrorCode::FolderUnwritable);
  // The time stamp in the name cannot be known beforehand, so the path is compared up to the
  // process number.
  const std::string folder = failed.error().params["folder"].get<std::string>();
  EXPECT_TRUE(folder.starts_with((dir / "file" / "library" / kOwnPrefix).string())) << folder;
  EXPECT_EQ(failed.error().params["detail"], "Not a directory");
}

TEST(Staging, CommitPutsTheProjectInPlaceUnderItsId) {
  TempDir dir;
  const fs::path library = dir / "library";
  const auto studio = make_studio(dir, library);
  auto folder = create_staging_folder(*studio);
  ASSERT_TRUE(folder);
  write_text(folder->path() / "project.json", project_json("film", "Film"));
  // The path is copied now because the commit takes the folder object over.
  const fs::path staging = folder->path();
  ASSERT_TRUE(commit_staging_folder(*studio, std::move(*folder), "film"));
  EXPECT_FALSE(fs::exists(staging));
  EXPECT_EQ(entry_names(library), std::vector<std::string>{"film"});
  // The marker is gone: a committed project holds just what was written into it.
  EXPECT_EQ(entry_names(library / "film"), std::vector<std::string>{"project.json"});
  EXPECT_EQ(read_text(library / "film" / "project.json"), project_json("film", "Film"));
}

TEST(Staging, ACommitNeverReplacesAnEntryOfTheId) {
  // The kinds are tested apart because a plain rename of a folder treats them differently: it
  // fails on a filled folder and on a file but succeeds on an empty folder.
  enum class Taken { Folder, EmptyFolder, File };
  const std::vector<Taken> cases = {Taken::Folder, Taken::EmptyFolder, Taken::File};
  for (const Taken taken : cases) {
    TempDir dir;
    const fs::path library = dir / "library";
    switch (taken) {
      case Taken::Folder: make_project(library, "film", "Old"); break;
      case Taken::EmptyFolder: fs::create_directories(library / "film"); break;
      case Taken::File: write_text(library / "film", "mine"); break;
    }
    const auto studio = make_studio(dir, library);
    auto folder = create_staging_folder(*studio);
    ASSERT_TRUE(folder);
    write_text(folder->path() / "project.json", project_json("film", "New"));
    EXPECT_EQ(commit_staging_folder(*studio, std::move(*folder), "film").error(),
              error_new(ErrorCode::ImportNameTaken));
    // The refused build is gone too, since the commit had taken ownership of it; what remains is
    // the entry that was there before.
    EXPECT_EQ(entry_names(library), std::vector<std::string>{"film"});
    switch (taken) {
      case Taken::Folder:
        EXPECT_EQ(read_text(library / "film" / "project.json"), project_json("film", "Old"));
        break;
      case Taken::EmptyFolder: EXPECT_TRUE(fs::is_empty(library / "film")); break;
      case Taken::File: EXPECT_EQ(read_text(library / "film"), "mine"); break;
    }
  }
}

TEST(Staging, TheMoveItselfRefusesToReplace) {
  // The check before the move cannot see an entry that appears just after it; the move
  // refuses such an entry instead of replacing it (a plain rename replaces an empty folder).
  TempDir dir;
  fs::create_directories(dir / "from");
  write_text(dir / "from" / "project.json", "{}");
  fs::create_directories(dir / "to");
  auto moved = rename_no_replace(dir / "from", dir / "to");
  ASSERT_FALSE(moved);
  EXPECT_EQ(moved.error(), std::errc::file_exists);
  EXPECT_TRUE(fs::exists(dir / "from" / "project.json"));
  EXPECT_TRUE(fs::is_empty(dir / "to"));

  // The same source moves without trouble to a free name, so the refusal above was due to the
  // existing target alone.
  ASSERT_TRUE(rename_no_replace(dir / "from", dir / "free"));
  EXPECT_TRUE(fs::exists(dir / "free" / "project.json"));
  EXPECT_FALSE(fs::exists(dir / "from"));
}

TEST(Staging, FailedCommitsDropTheStagingFolder) {
  TempDir dir;
  const fs::path library = dir / "library";
  const auto studio = make_studio(dir, library);
  auto folder = create_staging_folder(*studio);
  ASSERT_TRUE(folder);
  // An id of two components names a folder the move cannot reach.
  auto failed = commit_staging_folder(*studio, std::move(*folder), "missing/film");
  // The folder "missing" does not exist, so the move fails with the system's own error. That is
  // reported as ImportMove, not as a name already taken.
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ErrorCode::ImportMove);
  EXPECT_EQ(failed.error().params["detail"], "No such file or directory");
  // The caller gave the folder away with std::move and has nothing left to clean up, whether the
  // commit succeeds or fails.
  EXPECT_TRUE(entry_names(library).empty());
}

TEST(Staging, NewIdsAvoidTheNamesOfTheChosenLibrary) {
  TempDir dir;
  const fs::path library = dir / "library";
  make_project(library, "film");
  fs::create_directories(library / "film-2");
  // "film" and "film-2" are both present, so the next number is 3.
  EXPECT_EQ(new_project_id(*make_studio(dir, library), "Film"), "film-3");
  EXPECT_EQ(new_project_id(*make_studio(dir, std::nullopt), "Film"), "film");
  const auto poisoned = make_studio(dir, library);
  poison(poisoned->library);
  // With the lock poisoned the names cannot be looked up, and the plain base is returned as if no
  // library were chosen. That can yield a taken id, as it does here; the commit is what then
  // refuses to replace the entry.
  EXPECT_EQ(new_project_id(*poisoned, "Film"), "film");
}

// A folder is swept when three things hold: its name starts with ".import-", it contains the
// marker as a regular file, and the number in its name is not that of this process.
TEST(Staging, TheSweepRemovesOnlyMarkedFoldersOfOtherProcesses) {
  TempDir dir;
  const fs::path library = dir / "library";
  struct Entry {
    std::string name;
    bool marker;  // holds ".halvorne-staging" as a regular file
    bool swept;
  };
  // The third name is this process's number with a 0 appended, for example 1230 for process 123,
  // and must count as foreign. Process 1 is always running on a Unix system, yet its folders are
  // swept, so whether the other process is alive plays no part.
  const std::vector<Entry> entries = {
      {".import-1-20250102T030405Z", true, true},
      {".import-1-20250102T030405Z-2", true, true},
      {".import-" + std::to_string(::getpid()) + "0-20250102T030405Z", true, true},
      {".import-1-20250102T030405Z-3", false, false},
      {kOwnPrefix + "20250102T030405Z", true, false},
      {".imports-1", true, false},
      {"film", true, false},
  };
  for (const auto& entry : entries) {
    fs::create_directories(library / entry.name);
    // The audio file keeps the folders from being empty, so the sweep has to remove their contents
    // as well.
    write_text(library / entry.name / "take.wav", "RIFF");
    if (entry.marker) write_text(library / entry.name / ".halvorne-staging", "");
  }
  // A marker that is a folder marks nothing.
  fs::create_directories(library / ".import-2-x" / ".halvorne-staging");
  sweep_staging_folders(*make_studio(dir, library));
  for (const auto& entry : entries) {
    EXPECT_EQ(fs::exists(library / entry.name), !entry.swept) << entry.name;
  }
  EXPECT_TRUE(fs::exists(library / ".import-2-x"));

  // Without a library, or with one that cannot be listed, nothing happens.
  sweep_staging_folders(*make_studio(dir, std::nullopt));
  // Nothing is asserted afterwards: the call passes by returning without an exception.
  sweep_staging_folders(*make_studio(dir, dir / "absent"));
}

}  // namespace
}  // namespace dubdesk
