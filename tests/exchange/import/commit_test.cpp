// The commit of staged takes: all of them or none when the disk fails a rename or the
// session's write (journal/disk_faults.hpp), the session's take limit, imports that
// overlap, and the free-space check before a package's takes are staged.
#include <gtest/gtest.h>

#include "exchange/import/commit_takes.hpp"
#include "exchange/import/import_fixture.hpp"
#include "journal/disk_faults.hpp"

namespace dubdesk::exchange_test {
namespace {

using journal_test::DiskCall;
using journal_test::DiskFault;
using journal_test::DiskRoom;
using journal_test::name_holds;

// Tests how staged takes become files and session entries, and the staging that comes first. The
// fixture writes three WAV files and inspects their folder, which gives the token that import_all
// spends on line L1. Its tests arm a disk fault or prepare session.json, import, and then compare
// the takes folder and the session's bytes with what stood before. Later tests call stage_take and
// commit_staged_takes directly. The last one imports a returned package with a set amount of free
// disk space.
struct ThreeFiles : ::testing::Test {
  ThreeFiles() {
    fs::create_directories(folder);
    for (std::size_t i = 0; i < 3; ++i) std::ofstream(folder / ("f" + std::to_string(i) + ".wav"), std::ios::binary) << wav(480 + i);
    token = importer.inspect(folder, true);
  }
  Json import_all() { return importer.import(token, picks({{0, "L1"}, {1, "L1"}, {2, "L1"}})); }

  // The order of these members matters: importer keeps a reference to project and folder is built
  // from project.dir, so project has to be constructed first.
  StudioProject project{"film", false};
  Importer importer{project};
  fs::path folder = project.dir / "returned";
  std::uint64_t token = 0;
};

TEST_F(ThreeFiles, TheSecondOfThreeRenamesFailingLeavesNeitherFilesNorEntries) {
  const std::string before = importer.session_bytes();
  // The three picks all go to L1 and so become L1-t1, L1-t2 and L1-t3. Failing the second means a
  // take already renamed into place has to be taken back.
  DiskFault fault(DiskCall::Rename, name_holds("L1-t2.wav"));
  Json reply = import_all();
  EXPECT_EQ(reply["err"]["code"], "take.notSaved") << compact(reply);
  // Shows that the fault was really hit, so the error above does not come from some earlier
  // refusal.
  EXPECT_EQ(fault.failures(), 1);
  EXPECT_TRUE(names_in(importer.takes()).empty());
  EXPECT_EQ(importer.session_bytes(), before);
}

TEST_F(ThreeFiles, AFailingSessionWriteLeavesNoTakeFile) {
  const std::string before = importer.session_bytes();
  // The session is also put in place by a rename, so the same kind of fault reaches it. The error
  // code then differs from that of a failed take.
  DiskFault fault(DiskCall::Rename, name_holds("session.json"));
  Json reply = import_all();
  EXPECT_EQ(reply["err"]["code"], "file.writeFailed") << compact(reply);
  EXPECT_TRUE(names_in(importer.takes()).empty());
  EXPECT_EQ(importer.session_bytes(), before);
}

TEST_F(ThreeFiles, ASessionThatIsNoObjectIsRefusedAndKept) {
  // An array is valid JSON, so it is the shape that gets refused here, not the syntax. The user's
  // file must stay as it is and not be replaced by a fresh session.
  project.write("session.json", "[1, 2]");
  EXPECT_EQ(import_all()["err"]["code"], "file.corrupt");
  EXPECT_EQ(importer.session_bytes(), "[1, 2]");
  EXPECT_TRUE(names_in(importer.takes()).empty());
}

// Makes a session with that many empty entries for L6. No such files exist on disk, so the limit
// must be counted from the session's entries.
Json session_of(std::size_t takes) {
  Json session = parse(R"({"lines": {}, "takes": {}})");
  for (std::size_t i = 1; i <= takes; ++i) session["takes"]["L6-t" + std::to_string(i) + ".wav"] = Json::object();
  return session;
}

TEST_F(ThreeFiles, TheSessionHoldsAtMost20000Takes) {
  // 19998 entries plus three picks would make 20001, so the whole import is refused and not cut
  // down to the two that fit. Two picks then make exactly 20000, which is allowed.
  project.write("session.json", session_of(19998).dump());
  const std::string before = importer.session_bytes();
  EXPECT_EQ(import_all()["err"], parse(R"({"code": "take.notSaved", "params": {"detail": "too many takes"}})"));
  EXPECT_EQ(importer.session_bytes(), before);
  EXPECT_TRUE(names_in(importer.takes()).empty());
  // The refused import did not use up the token, so it serves again.
  Json two = importer.import(token, picks({{0, "L1"}, {1, "L2"}}));
  ASSERT_TRUE(two.contains("ok")) << compact(two);
  EXPECT_EQ(importer.session()["takes"].size(), 20000u);
}

// Two imports under one token, both staged before either commits: the later one counts
// the other's captures as skipped.
TEST(CommitStagedTakes, OverlappingImportsSkipEachOthersTakes) {
  testing::TempFolder dir;
  const fs::path project = dir / "p";
  fs::create_directories(project / "takes");
  auto stage = [&](const std::string& capture, const std::string& line) {
    TakeMeta meta;
    meta.capture = capture;
    auto staged = stage_take(project / "takes", line, meta, wav(480), false);
    EXPECT_TRUE(staged.has_value());
    // The dereferenced result is an lvalue, so without the move this return would ask for a copy
    // of the staged take.
    return std::move(*staged);
  };
  const std::string one = "00000000-0000-4000-8000-000000000001";
  const std::string two = "00000000-0000-4000-8000-000000000002";
  std::vector<StagedTake> first, second;
  first.push_back(stage(one, "L1"));
  first.push_back(stage(two, "L1"));
  second.push_back(stage(two, "L1"));
  second.push_back(stage(one, "L2"));
  // The same capture twice in one batch, and on L2 although the first batch stores it on L1.
  // Captures are compared whatever the line, so all three takes of this batch count as skipped.
  second.push_back(stage(one, "L2"));
  auto early = commit_staged_takes(project, std::move(first));
  ASSERT_TRUE(early.has_value());
  EXPECT_EQ(early->added.size(), 2u);
  auto late = commit_staged_takes(project, std::move(second));
  ASSERT_TRUE(late.has_value());
  EXPECT_EQ(late->added, Json::array());
  EXPECT_EQ(late->skipped, 3u);
  // names_in lists dot files too, so a staged file left over from the second batch would show up
  // here.
  EXPECT_EQ(names_in(project / "takes"), (std::set<std::string>{"L1-t1.wav", "L1-t2.wav"}));
  Json session = parse(read_bytes(project / "session.json"));
  EXPECT_EQ(session["lines"], Json::object());  // made with the first commit
  EXPECT_EQ(session["takes"].size(), 2u);
}

TEST(StageTake, TooBigAnUnreadableWavAndABadNoteWriteNothing) {
  testing::TempFolder dir;
  TakeMeta long_note;
  long_note.note = std::string(501, 'n');
  struct Case {
    const char* name;
    std::string bytes;
    TakeMeta meta;
    ErrorCode code;
  };
  std::string big = wav(480);
  // The front is still a readable WAV, so the size alone must lead to the refusal.
  big.resize(134217729, '\0');
  const std::vector<Case> cases = {
      {"one byte past 128 MiB", big, TakeMeta{}, ErrorCode::TakeTooBig},
      {"no WAV", "RIFF", TakeMeta{}, ErrorCode::WavCorrupt},
      {"a note too long", wav(480), long_note, ErrorCode::TakeNoteTooLong},
  };
  for (const Case& c : cases) {
    auto staged = stage_take(dir.path(), "L1", c.meta, c.bytes, false);
    ASSERT_FALSE(staged.has_value()) << c.name;
    EXPECT_EQ(staged.error().code, c.code) << c.name;
    EXPECT_TRUE(names_in(dir.path()).empty()) << c.name;
  }
}

TEST(StageTake, AWavOfExactly128MiBIsStaged) {
  testing::TempFolder dir;
  // 44739228 samples of 3 bytes are 134217684 bytes; with the 44-byte header that makes 134217728,
  // exactly 128 MiB.
  const std::string exact = encode_wav24(std::vector<float>(44739228, 0.0F), 48000);
  ASSERT_EQ(exact.size(), 134217728u);
  auto staged = stage_take(dir.path(), "L1", TakeMeta{}, exact, false);
  ASSERT_TRUE(staged.has_value()) << error_text(staged.error());
  EXPECT_EQ(fs::file_size(staged->staged()), 134217728u);
  // 44739228 / 48000 is 932.06725, so the exact comparison holds because the seconds are rounded
  // to thousandths.
  EXPECT_EQ(staged->seconds, 932.067);
}

TEST(PackageFreeSpace, PickedMembersMustFitTheTakesDisk) {
  ReturnedImport r;
  const std::uint64_t token = r.importer.inspect(r.package, false);
  const std::string before = r.importer.session_bytes();
  {
    // This limit ends with the block, before the second one is set up. It applies to the folder
    // named "takes".
    DiskRoom room([](const fs::path& folder) { return folder.filename() == "takes"; }, 1000);
    EXPECT_EQ(r.importer.import(token, picks({{0, "L1"}, {1, "L2"}}))["err"],
              parse(R"({"code": "take.notSaved", "params": {"detail": "not enough free space"}})"));
    EXPECT_EQ(r.importer.session_bytes(), before);
    EXPECT_TRUE(names_in(r.importer.takes()).empty());
  }
  // The room is worked out from the members as read back out of the package, not from the size of
  // the package file.
  const std::size_t both = r.member("takes/" + r.first).size() + r.member("takes/" + r.second).size();
  DiskRoom room([](const fs::path& folder) { return folder.filename() == "takes"; }, both + 4096);  // whole blocks
  Json reply = r.importer.import(token, picks({{0, "L1"}, {1, "L2"}}));
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  EXPECT_EQ(reply["ok"]["added"].size(), 2u);
}

}  // namespace
}  // namespace dubdesk::exchange_test
