// Take numbering, entering takes into session.json, the 24-bit writer and the trash.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "core/files.hpp"
#include "take_store_fixture.hpp"
#include "takes/put_take.hpp"
#include "takes/take_files.hpp"
#include "takes/take_trash.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using takes_test::Project;

// Exercises the file side of storing takes directly, without the command in front of it. put_take
// works on two copies of the session, the caller's Json and session.json on disk, and on a
// temporary file that it renames to the take's name before it writes the entry. Some tests break
// that sequence at different points and check what is left in each place; the others cover
// numbering, name parsing and moves to and from the trash.
Json session_of(const Project& project) {
  return read_json_file(project.folder() / "session.json").value().value_or(Json());
}

fs::path incoming(const Project& project, std::string_view bytes = "RIFF") {
  fs::create_directories(project.takes());
  // The temporary file lies in the takes folder itself, so renaming it to its final name stays on
  // one file system.
  return write_temp_file(project.takes(), "incoming", bytes).value();
}

TEST(TakeFiles, NumbersSkipEveryNameStillCarried) {
  Project project;
  project.temp.write(project.takes() / "A-t1.wav", "x");
  project.temp.write(project.takes() / "a-t2.wav", "x");
  project.temp.write(project.takes() / "trash" / "A-t4.wav", "x");
  project.temp.write(project.takes() / "B-t3.wav", "x");
  const Json table = {{"A-t3.wav", Json::object()}, {"notes.wav", Json::object()}};
  // Numbers 1 to 4 are held by A-t1.wav, a-t2.wav (case does not matter), the table's A-t3.wav and
  // the trashed A-t4.wav, so A gets 5. B holds only 3 and gets 1: the lowest free number counts,
  // not the highest plus one.
  EXPECT_EQ(next_take_number(project.takes(), "A", table), 5U);
  EXPECT_EQ(next_take_number(project.takes(), "B", table), 1U);
  fs::remove(project.takes() / "A-t1.wav");
  EXPECT_EQ(next_take_number(project.takes(), "A", table), 1U);
  EXPECT_EQ(next_take_number(project.temp / "none", "A", Json()), 1U);
}

TEST(TakeFiles, PutTakeMovesTheFileThenWritesTheEntry) {
  Project project;
  Json session = Json::object();
  TakeMeta meta;
  meta.rate = 48000;
  const fs::path path = incoming(project);
  auto stored = put_take(project.folder() / "session.json", session, project.takes(), "L1",
                         meta, path);
  ASSERT_TRUE(stored) << error_text(stored.error());
  EXPECT_EQ(stored->file, "L1-t1.wav");
  EXPECT_EQ(stored->meta, Json({{"rate", 48000}}));
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::is_regular_file(project.takes() / "L1-t1.wav"));
  // The dump is compared as text, which also fixes the order of members: "takes" before "lines",
  // both added to a session that started empty.
  EXPECT_EQ(session_of(project).dump(), R"({"takes":{"L1-t1.wav":{"rate":48000}},"lines":{}})");
}

TEST(TakeFiles, SessionThatCannotBeWrittenTakesTheFileBackOut) {
  Project project;
  fs::create_directories(project.folder() / "session.json");  // a folder: no rename onto it
  Json session = Json::object();
  const fs::path path = incoming(project);
  auto stored =
      put_take(project.folder() / "session.json", session, project.takes(), "L1", {}, path);
  ASSERT_FALSE(stored);
  EXPECT_FALSE(fs::exists(project.takes() / "L1-t1.wav"));
  // The entry is taken out of the caller's Json too, leaving an empty table, so a later write of
  // that Json cannot list a take whose file is gone.
  EXPECT_EQ(session["takes"], Json::object());
}

TEST(TakeFiles, FailedRenameWritesNoEntry) {
  Project project;
  project.temp.write(project.folder() / "session.json", R"({"lines":{"L1":{}},"takes":{}})");
  Json session = session_of(project);
  // This file is never created, so the rename fails before session.json is touched.
  const fs::path gone = project.takes() / ".incoming.lost.tmp";
  fs::create_directories(project.takes());
  auto stored =
      put_take(project.folder() / "session.json", session, project.takes(), "L1", {}, gone);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().code, ErrorCode::TakeNotSaved);
  EXPECT_TRUE(stored.error().params.contains("detail"));
  EXPECT_EQ(session_of(project).dump(), R"({"lines":{"L1":{}},"takes":{}})");
}

TEST(TakeFiles, FullTableIsRefusedBeforeAnythingIsWritten) {
  Project project;
  Json session = {{"takes", Json::object()}, {"lines", Json::object()}};
  for (std::size_t i = 1; i <= kMaxSessionTakes; ++i) {
    session["takes"]["L2-t" + std::to_string(i) + ".wav"] = Json::object();
  }
  const fs::path path = incoming(project);
  auto stored =
      put_take(project.folder() / "session.json", session, project.takes(), "L1", {}, path);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error(), error_new(ErrorCode::TakeNotSaved).with_detail("too many takes"));
  EXPECT_FALSE(fs::exists(project.folder() / "session.json"));
  // The refused file stays under its temporary name, so removing it is left to the caller.
  EXPECT_TRUE(fs::exists(path));
}

TEST(TakeFiles, TrashAndRestoreNeverReplace) {
  Project project;
  project.temp.write(project.takes() / "L1-t1.wav", "live");
  const fs::path folder = project.folder();
  EXPECT_TRUE(move_take_file(folder, "L1-t1.wav", TrashMove::ToTrash));
  EXPECT_TRUE(fs::exists(project.takes() / "trash" / "L1-t1.wav"));
  project.temp.write(project.takes() / "L1-t1.wav", "other");
  // Restoring must not overwrite the newer live take. Since the trash still holds the old one, the
  // opposite move is refused as well.
  EXPECT_EQ(move_take_file(folder, "L1-t1.wav", TrashMove::Restore).error(),
            error_new(ErrorCode::TakeNameTaken));
  EXPECT_EQ(read_existing_file(project.takes() / "L1-t1.wav").value(), "other");
  EXPECT_EQ(move_take_file(folder, "L1-t1.wav", TrashMove::ToTrash).error(),
            error_new(ErrorCode::TakeNameTaken));
  // A link at the destination that leads nowhere is an entry too, and stays.
  fs::create_symlink(project.temp / "nowhere", project.takes() / "trash" / "L1-t2.wav");
  project.temp.write(project.takes() / "L1-t2.wav", "second");
  EXPECT_EQ(move_take_file(folder, "L1-t2.wav", TrashMove::ToTrash).error(),
            error_new(ErrorCode::TakeNameTaken));
  EXPECT_TRUE(fs::is_symlink(project.takes() / "trash" / "L1-t2.wav"));
  EXPECT_EQ(move_take_file(folder, "../L1-t1.wav", TrashMove::ToTrash).error(),
            error_invalid("bad take name"));
  // The name is valid and the trash holds nothing under it, so the error is that of the move
  // itself, for want of a file.
  EXPECT_EQ(move_take_file(folder, "L1-t9.wav", TrashMove::ToTrash).error().code,
            ErrorCode::TakeMoveFailed);
}

TEST(TakeFiles, TakeNamesParse) {
  EXPECT_EQ(parse_take_name("L1-t03.wav")->number, 3U);
  EXPECT_EQ(parse_take_name("L1-t0.wav")->number, 0U);
  // The split is at the last "-t", so a line id may contain one itself.
  EXPECT_EQ(parse_take_name("A-tx-t12.wav")->line, "A-tx");
  for (const char* bad : {"L1-t+3.wav", "L1-t3.WAV", "L1_t3.wav", "-t3.wav", "L1-t1234567.wav"}) {
    EXPECT_FALSE(parse_take_name(bad)) << bad;
  }
}

}  // namespace
}  // namespace dubdesk
