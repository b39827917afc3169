// Renaming, deleting to the trash and revealing projects.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/time_stamp.hpp"
#include "library/housekeeping.hpp"
#include "library/project_record.hpp"
#include "library/snapshot.hpp"
#include "library_fixture.hpp"
#include "project/project_claim.hpp"

namespace dubdesk {
namespace {

using namespace library_test;

// Repeats whole strings, not bytes: repeat("я", 120) is 120 letters but 240 bytes in UTF-8. The
// title cases need that gap to show that the limits count characters.
std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// GoogleTest builds the fixture anew for each test, so a test starts with its own temporary
// folder, no library on disk and the same sample record. Loops inside a test share one fixture and
// have to reset the disk themselves.
class Housekeeping : public ::testing::Test {
 protected:
  // The folder takes the given id while the record inside is the shared one, whose own id stays
  // "film". The check is EXPECT_TRUE because ASSERT_TRUE returns without a value and cannot be
  // used in a function that returns a path.
  fs::path project(std::string_view id) {
    const fs::path folder = library / id;
    EXPECT_TRUE(write_project_json(folder / "project.json", record));
    return folder;
  }

  // Must stay declared before library, whose initializer uses it.
  TempDir dir;
  fs::path library = dir / "library";
  Project record{"film",       "Film",     std::nullopt,          "video", "2025-03-01T14:22:33Z",
                 "film.mp4",   std::nullopt, "0123456789abcdef0123", "(CC) Example Films"};
};

TEST_F(Housekeeping, RenameSetsBothTitlesAndKeepsTheRest) {
  struct Case {
    const char* name;
    std::string title;
    std::optional<std::string> short_title;
    std::string stored_title;
    std::optional<std::string> stored_short;
  };
  // A long title and a long short title are treated differently: 61 letters of short title are cut
  // to 60, while a title over 120 is an error, tested below. A short title of nothing but space,
  // U+3000 included, is stored as none.
  const std::vector<Case> cases = {
      {"trimmed", "  New title\t", std::string(" Short "), "New title", std::string("Short")},
      {"120 Cyrillic letters", repeat("я", 120), std::nullopt, repeat("я", 120), std::nullopt},
      {"short cut to 60", "T", repeat("ї", 61), "T", repeat("ї", 60)},
      {"blank short", "T", std::string(" \u3000 "), "T", std::nullopt},
      {"empty short", "T", std::string(), "T", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Writes the record afresh, so a case starts from the title "Film" and no short title, not
    // from what the case before it stored.
    const fs::path folder = project("film");
    ASSERT_TRUE(rename_project_task(*make_studio(dir, library), "film", c.title, c.short_title));
    // Changes only the two titles in a copy of the sample, so the comparison of whole records also
    // catches any other field that a rename drops or alters.
    Project expected = record;
    expected.title = c.stored_title;
    expected.short_title = c.stored_short;
    EXPECT_EQ(read_project(folder / "project.json").value(), expected);
  }
}

TEST_F(Housekeeping, RefusedRenamesLeaveTheRecordAsItWas) {
  const fs::path folder = project("film");
  // JSON cut off after a key: the file exists but does not parse, which sets a corrupt record
  // apart from a missing project.
  write_text(library / "broken" / "project.json", "{\"id\":");
  const std::string before = *read_text(folder / "project.json");
  const AppError too_long = error_new(ErrorCode::ProjectTitleLength);
  struct Case {
    const char* name;
    std::optional<fs::path> library;
    std::string id;
    std::string title;
    ErrorCode code;
  };
  // "Film" differs from the existing project only by its capital and is refused as an id, while
  // "other" is a well-formed id with no folder behind it.
  const std::vector<Case> cases = {
      {"121 characters", library, "film", repeat("я", 121), ErrorCode::ProjectTitleLength},
      {"blank title", library, "film", " \n\t ", ErrorCode::ProjectTitleLength},
      {"bad id", library, "Film", "T", ErrorCode::RequestInvalid},
      {"no project", library, "other", "T", ErrorCode::ProjectMissing},
      {"no library", std::nullopt, "film", "T", ErrorCode::LibraryNotChosen},
      {"corrupt record", library, "broken", "T", ErrorCode::FileCorrupt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The short title "S" is valid in every case, so a rename that stored it before checking the
    // rest would change the file and fail the comparison below.
    auto refused = rename_project_task(*make_studio(dir, c.library), c.id, c.title, "S");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, c.code);
    if (c.code == ErrorCode::ProjectTitleLength) EXPECT_EQ(refused.error(), too_long);
    EXPECT_EQ(read_text(folder / "project.json"), before);
  }
  EXPECT_EQ(read_text(library / "broken" / "project.json"), "{\"id\":");
}

// The trashed folders of the project, by name.
std::vector<fs::path> trashed(const fs::path& library, std::string_view id) {
  std::vector<fs::path> found;
  // With an error code the iterator does not throw when the trash folder is missing; it is at its
  // end at once and the list comes back empty.
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(library / ".trash", ec)) {
    // The dash is part of the prefix, so looking for "film" passes over a folder such as
    // "films-1".
    if (entry.path().filename().string().starts_with(std::string(id) + "-")) {
      found.push_back(entry.path());
    }
  }
  return found;
}

TEST_F(Housekeeping, DeleteMovesTheProjectToTheTrashWithoutItsStems) {
  for (const bool with_stems : {true, false}) {
    SCOPED_TRACE(with_stems ? "with stems" : "without stems");
    // Clears the trash of the previous pass too, because the trash lies inside the library.
    // Without this the second pass would find two trashed folders.
    fs::remove_all(library);
    const fs::path folder = project("film");
    write_text(folder / "takes" / "l1-t1.wav", "RIFF");
    if (with_stems) write_text(folder / "stems" / "original-music.flac", "fLaC");
    const auto studio = make_studio(dir, library);
    // The clock may tick over to a new second during the delete, so it is read on both sides and
    // the folder's stamp may match either reading.
    const std::string before = compact_stamp(utc_timestamp());
    ASSERT_TRUE(delete_project(*studio, "film"));
    const std::string after = compact_stamp(utc_timestamp());

    EXPECT_FALSE(fs::exists(folder));
    const auto moved = trashed(library, "film");
    ASSERT_EQ(moved.size(), 1u);
    // Drops the five characters of "film-" and leaves the stamp.
    const std::string stamp = moved[0].filename().string().substr(5);
    EXPECT_TRUE(stamp == before || stamp == after) << stamp;
    EXPECT_TRUE(fs::exists(moved[0] / "takes" / "l1-t1.wav"));
    EXPECT_TRUE(fs::exists(moved[0] / "project.json"));
    EXPECT_FALSE(fs::exists(moved[0] / "stems"));
    // The delete must give up its claim on the project when it is done, and the trash, though
    // inside the library, must not show up in the list of projects.
    EXPECT_TRUE(studio->busy.read().value()->empty());
    EXPECT_EQ(build_library_snapshot(*studio)["projects"], Json::array());
  }
}

TEST_F(Housekeeping, RefusedDeletesKeepTheProjectWhole) {
  enum class Fault { Busy, TrashIsAFile, TrashNameTaken, BadId, NoProject };
  const std::vector<std::pair<Fault, ErrorCode>> cases = {
      {Fault::Busy, ErrorCode::ProjectBusy},
      {Fault::TrashIsAFile, ErrorCode::Io},
      {Fault::TrashNameTaken, ErrorCode::ProjectRemoveFailed},
      {Fault::BadId, ErrorCode::RequestInvalid},
      {Fault::NoProject, ErrorCode::ProjectMissing},
  };
  for (const auto& [fault, code] : cases) {
    // The trace prints the position in the enum, from 0 for Busy to 4 for NoProject, as a scoped
    // enum has no text of its own.
    SCOPED_TRACE(static_cast<int>(fault));
    fs::remove_all(library);
    const fs::path folder = project("film");
    write_text(folder / "stems" / "original-music.flac", "fLaC");
    const auto studio = make_studio(dir, library);
    // Declared outside the switch so that the claim is still held during the delete and the checks
    // after it. It also comes after the studio, so it is destroyed first.
    std::optional<ProjectClaim> claim;
    std::string id = "film";
    switch (fault) {
      case Fault::Busy: claim.emplace(std::move(claim_project(*studio, "film").value())); break;
      case Fault::TrashIsAFile: write_text(library / ".trash", "x"); break;
      case Fault::TrashNameTaken: {
        // Every name the move could pick within the next seconds is taken.
        const auto now = std::chrono::system_clock::now();
        // Takes the names for now and the next two seconds, as the delete reads the clock itself.
        // The file inside keeps each folder from being empty, since a POSIX rename may replace an
        // empty directory.
        for (int s = 0; s < 3; ++s) {
          const std::string stamp = compact_stamp(utc_timestamp_at(now + std::chrono::seconds(s)));
          write_text(library / ".trash" / ("film-" + stamp) / "project.json", "{}");
        }
        break;
      }
      // From the library this path leads back to the real project folder, so the refusal has to
      // come from the form of the id and not from a failed lookup.
      case Fault::BadId: id = "../library/film"; break;
      case Fault::NoProject: id = "other"; break;
    }
    auto refused = delete_project(*studio, id);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, code);
    if (fault == Fault::TrashNameTaken) {
      EXPECT_EQ(refused.error().params["detail"], "File exists");
    }
    EXPECT_TRUE(fs::exists(folder / "project.json"));
    // A successful delete drops the stems, so finding them here shows that they are not given up
    // before the move has worked.
    EXPECT_EQ(read_text(folder / "stems" / "original-music.flac"), "fLaC");
    // The one entry left is the test's own claim, which the refused delete must not release. In
    // the other cases nothing may stay marked as busy.
    if (fault == Fault::Busy) {
      EXPECT_EQ(studio->busy.read().value()->size(), 1u);
    } else {
      EXPECT_TRUE(studio->busy.read().value()->empty());
    }
  }
}

// Records the folders it is asked to show and answers with a prepared result.
struct RecordingLauncher {
  // Shared, because the launcher is copied into the studio: the copy and this struct must write to
  // and read from the same list.
  std::shared_ptr<std::vector<fs::path>> shown = std::make_shared<std::vector<fs::path>>();
  std::optional<std::error_code> failure;

  // The failure is copied when the launcher is made, so it has to be set before this call. The
  // folder is recorded even when the answer is a failure.
  FolderLauncher launcher() const {
    return [shown = shown, failure = failure](const fs::path& folder) -> SysResult<void> {
      shown->push_back(folder);
      if (failure) return tl::unexpected(*failure);
      return {};
    };
  }
};

TEST_F(Housekeeping, RevealShowsTheProjectOrTheLibrary) {
  project("film");
  RecordingLauncher viewer;
  const auto studio = make_studio(dir, library, viewer.launcher());
  ASSERT_TRUE(reveal_project(*studio, "film"));
  ASSERT_TRUE(reveal_project(*studio, std::nullopt));
  EXPECT_EQ(*viewer.shown, (std::vector<fs::path>{library / "film", library}));

  // Emptied so that the check after the refusals proves that none of them reached the launcher.
  viewer.shown->clear();
  EXPECT_EQ(reveal_project(*studio, std::string("Film")).error(), error_invalid("bad project id"));
  EXPECT_EQ(reveal_project(*studio, std::string("other")).error(),
            error_new(ErrorCode::ProjectMissing));
  EXPECT_EQ(reveal_project(*make_studio(dir, std::nullopt, viewer.launcher()), std::nullopt)
                .error(),
            error_new(ErrorCode::LibraryNotChosen));
  EXPECT_TRUE(viewer.shown->empty());

  RecordingLauncher broken;
  // The launcher's error must come back as RevealFailed, with the system's text for the code as
  // its detail.
  broken.failure = std::make_error_code(std::errc::no_such_file_or_directory);
  EXPECT_EQ(reveal_project(*make_studio(dir, library, broken.launcher()), std::nullopt).error(),
            error_new(ErrorCode::RevealFailed).with_detail("No such file or directory"));
}

}  // namespace
}  // namespace dubdesk
