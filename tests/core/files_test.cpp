/*
 * Exercises the file helpers against a real temporary folder: the free space check, temporary
 * files, atomic replacement, JSON reading and writing, and removal. An atomic write passes through
 * a hidden temporary file beside the target, which is renamed over it, so several tests list the
 * folder afterwards to show that no temporary file is left. Failures are compared as complete
 * error records, including the system's own message. The tests share only the fixture's helpers,
 * and each one gets a fresh folder.
 */
#include "core/files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/json/writer.hpp"
#include "support/captured_diagnostics.hpp"

namespace dubdesk {
namespace {
namespace fs = std::filesystem;

// Gives each test a folder of its own and removes it with its content afterwards, so that names
// and leftovers from one test cannot reach another.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable string, and the
    // path is taken from that string only after the call.
    std::string pattern = (fs::temp_directory_path() / "dubdesk-files-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }

  // The stream is a temporary that closes at the end of the statement, so the bytes can be read
  // back as soon as this returns.
  static void put(const fs::path& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  // A file that cannot be opened reads as an empty string, the same as an empty file. The
  // concurrent test relies on this to count a missing target as a torn read.
  static std::string get(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Hidden names are listed too, so a forgotten temporary file, whose name starts with a dot,
  // shows up in the comparison.
  static std::set<std::string> names_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
  }
  // value() throws if the record cannot be written as JSON, which fails the test instead of
  // comparing an empty text.
  static std::string json_of(const AppError& error) {
    return json_text(serialize_app_error(error), JsonLayout::Compact).value();
  }

  fs::path root_;
};

TEST_F(FilesTest, DiskRoomIsWhatAnUnprivilegedWriterMayUse) {
  struct statvfs disk {};
  ASSERT_EQ(::statvfs(root_.c_str(), &disk), 0);
  // f_bavail leaves out the blocks reserved for the superuser and is counted in units of f_frsize:
  // 1000 blocks of 4096 bytes give 4096000 bytes.
  const std::uintmax_t free = static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize;
  EXPECT_EQ(disk_has_room(root_, 0).value(), true);
  // The extra 1 GiB keeps the answer steady when other programs free some space between the two
  // measurements.
  EXPECT_EQ(disk_has_room(root_, free + (1ull << 30)).value(), false);
  // A folder that does not exist is an error, not the answer "no room".
  EXPECT_FALSE(disk_has_room(root_ / "missing", 0));
}

TEST_F(FilesTest, TempFileIsNewHiddenAndWriteOnly) {
  // The same name is asked for twice while both files exist, so the paths can differ only through
  // the number in the temporary name.
  auto first = create_temp_file(root_, "session.json");
  auto second = create_temp_file(root_, "session.json");
  ASSERT_TRUE(first && second);
  // For process 4321 the name looks like .session.json.4321.7.tmp: a leading dot, the final name,
  // the process id, a counter and the suffix.
  const std::regex shape("\\.session\\.json\\." + std::to_string(::getpid()) + "\\.[0-9]+\\.tmp");
  EXPECT_TRUE(std::regex_match(first->path.filename().string(), shape)) << first->path;
  EXPECT_EQ(first->path.parent_path(), root_);
  EXPECT_NE(first->path, second->path);
  EXPECT_TRUE(fs::is_regular_file(first->path));
  EXPECT_EQ(fs::file_size(first->path), 0u);
  EXPECT_EQ(::fcntl(first->file.get(), F_GETFL) & O_ACCMODE, O_WRONLY);
  // Close-on-exec keeps the descriptor from being inherited by programs that this process starts.
  EXPECT_TRUE(::fcntl(first->file.get(), F_GETFD) & FD_CLOEXEC);

  const auto missing = create_temp_file(root_ / "absent", "x.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
}

TEST_F(FilesTest, WriteTempFileHoldsTheBytes) {
  // The length is given because the NUL would otherwise end the string after RIFF; 4 + 1 + 4 makes
  // 9 bytes.
  const auto path = write_temp_file(root_, "take.wav", std::string("RIFF\0data", 9));
  ASSERT_TRUE(path);
  EXPECT_EQ(get(*path), std::string("RIFF\0data", 9));
  EXPECT_EQ(path->filename().string().rfind(".take.wav.", 0), 0u);
}

TEST_F(FilesTest, FailedFinishRemovesTheTemporaryFile) {
  auto temp = create_temp_file(root_, "doc.json");
  ASSERT_TRUE(temp);
  // Copied first, because the whole temp object is moved into finish_temp_file below and its path
  // can no longer be relied on.
  const fs::path path = temp->path;
  // The descriptor is swapped for a read-only one, so the write itself fails.
  temp->file.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  const auto finished = finish_temp_file(std::move(*temp), "{}");
  ASSERT_FALSE(finished);
  // Writing to a descriptor opened for reading gives EBADF, so this proves that the write step
  // failed and not the opening or the rename.
  EXPECT_EQ(finished.error(), std::errc::bad_file_descriptor);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(FilesTest, AtomicWriteCreatesMissingFoldersAndReplaces) {
  const fs::path target = root_ / "one" / "two" / "three" / "project.json";
  // None of the three folders exists yet, so the write has to create the whole chain before it can
  // place its temporary file.
  ASSERT_TRUE(write_file_atomic(target, "first"));
  EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{"project.json"});
  EXPECT_EQ(get(target), "first");

  // Empty content is a valid write. The longer text after it shows that each write replaces the
  // old content and does not add to it.
  ASSERT_TRUE(write_file_atomic(target, ""));
  ASSERT_TRUE(write_file_atomic(target, "второй"));
  EXPECT_EQ(names_in(target.parent_path()), std::set<std::string>{"project.json"});
  EXPECT_EQ(get(target), "второй");
}

TEST_F(FilesTest, StaleTemporaryFileIsPassedOver) {
  // The counter value after this probe is the one the next write would take.
  auto probe = create_temp_file(root_, "session.json");
  ASSERT_TRUE(probe);
  const std::string name = probe->path.filename();
  const std::string pid = std::to_string(::getpid());
  // Cuts the counter out of the name: from .session.json.4321.7.tmp it skips past "4321." and
  // parses "7.tmp", where stoull stops at the dot and gives 7. The part before the process id has
  // no digits, so the first match is the right one.
  const std::uint64_t used = std::stoull(name.substr(name.find(pid) + pid.size() + 1));
  // The probe is closed and removed so that only the planted stale file and the real target remain
  // for the listing at the end.
  probe->file.reset();
  fs::remove(probe->path);

  const std::string stale = ".session.json." + pid + "." + std::to_string(used + 1) + ".tmp";
  put(root_ / stale, "left by a crash");
  // The next number is already taken by the planted file, so the write must move on to a later
  // one. It may neither fail nor reuse the stale file, whose content is checked below.
  ASSERT_TRUE(write_file_atomic(root_ / "session.json", "{}"));
  EXPECT_EQ(get(root_ / "session.json"), "{}");
  EXPECT_EQ(get(root_ / stale), "left by a crash");
  EXPECT_EQ(names_in(root_), (std::set<std::string>{"session.json", stale}));
}

TEST_F(FilesTest, AtomicWriteFailures) {
  put(root_ / "plain", "a file");
  fs::create_directories(root_ / "taken" / "inner");
  put(root_ / "taken" / "inner" / "keep.txt", "kept");
  // 250 letters and .json make 255 bytes, a name that just fits the usual limit. The dot, process
  // id, counter and suffix of the temporary name push it over, so the failure comes before a
  // target exists.
  const std::string long_name = std::string(250, 'n') + ".json";

  struct Case {
    fs::path target;
    ErrorCode code;
    std::string first_key;
    std::string first_value;
    std::string detail;
  };
  const Case cases[] = {
      {root_ / "plain" / "x.json", ErrorCode::FolderUnwritable, "folder",
       (root_ / "plain").string(), "Not a directory"},
      {root_ / "plain" / "sub" / "x.json", ErrorCode::FolderUnwritable, "folder",
       (root_ / "plain" / "sub").string(), "Not a directory"},
      // The rename cannot replace a folder that has content.
      {root_ / "taken" / "inner", ErrorCode::FileWriteFailed, "file", "inner", "Is a directory"},
      // The temporary name outgrows the file name limit.
      {root_ / long_name, ErrorCode::FileWriteFailed, "file", long_name, "File name too long"},
  };
  for (const Case& c : cases) {
    const Status written = write_file_atomic(c.target, "new");
    ASSERT_FALSE(written) << c.target;
    // Built as JSON and compared as text, so the test also fixes the order: code first, then the
    // folder or file, then the detail.
    const Json expected = {{"code", std::string(error_code(c.code))},
                           {"params", {{c.first_key, c.first_value}, {"detail", c.detail}}}};
    EXPECT_EQ(json_of(written.error()), json_text(expected, JsonLayout::Compact).value());
  }
  // The failed writes must leave the old files untouched and no temporary file or new folder
  // behind, even where the temporary file had been made and only the rename failed.
  EXPECT_EQ(get(root_ / "plain"), "a file");
  EXPECT_EQ(get(root_ / "taken" / "inner" / "keep.txt"), "kept");
  EXPECT_EQ(names_in(root_), (std::set<std::string>{"plain", "taken"}));
  EXPECT_EQ(names_in(root_ / "taken"), std::set<std::string>{"inner"});

  // Neither path has a file name to write to. The error then carries the path as given and no
  // detail, as no system call supplied a reason.
  for (const fs::path& nameless : {fs::path(), fs::path("/")}) {
    const Status written = write_file_atomic(nameless, "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(),
              error_new(ErrorCode::FileWriteFailed).with_string("file", nameless.string()));
  }
}

TEST_F(FilesTest, ReadersSeeOnlyWholeVersions) {
  const fs::path target = root_ / "doc.json";
  // Each writer has its own letter and length: writer 2 writes 2400 times the letter c. One byte
  // therefore tells which version was seen, and a cut or mixed read cannot equal it.
  const auto version = [](int writer) {
    return std::string(1000 + 700 * static_cast<std::size_t>(writer),
                       static_cast<char>('a' + writer));
  };
  // The target exists before the reader starts, so an empty read later on is a real gap and not
  // just an early start.
  ASSERT_TRUE(write_file_atomic(target, version(0)));
  std::atomic<bool> done{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (!done) {
      const std::string seen = get(target);
      // An empty read counts as torn: none of the versions is empty, so it means that the target
      // was missing or truncated for a moment.
      const int writer = seen.empty() ? -1 : seen[0] - 'a';
      if (writer < 0 || seen != version(writer)) ++torn;
    }
  });
  std::vector<std::thread> writers;
  std::atomic<int> failures{0};
  for (int w = 0; w < 6; ++w) {
    writers.emplace_back([&, w] {
      for (int i = 0; i < 40; ++i) {
        if (!write_file_atomic(target, version(w))) ++failures;
      }
    });
  }
  for (auto& t : writers) t.join();
  // The order matters: the reader loops until this flag is set, so joining it earlier would never
  // return, and setting the flag before the writers end would leave part of their work unobserved.
  done = true;
  reader.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(torn, 0);
  EXPECT_EQ(names_in(root_), std::set<std::string>{"doc.json"});
}

TEST_F(FilesTest, FileNameText) {
  struct Case {
    fs::path path;
    std::string text;
  };
  // A trailing slash or a trailing "." falls away and the folder before it gives the name, while
  // "..", the root and an empty path have none. A byte that is not UTF-8 becomes the replacement
  // character, so the result can go into an error record.
  const Case cases[] = {
      {"/library/p1/session.json", "session.json"},
      {"relative.json", "relative.json"},
      {"/library/p1/", "p1"},
      {"/library/p1/.", "p1"},
      {"Проєкт/сцена.json", "сцена.json"},
      {"/library/x\xFF.json", "x\xEF\xBF\xBD.json"},
      {"", ""},
      {"/", ""},
      {"/library/..", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(file_name_text(c.path), c.text) << c.path;
}

TEST_F(FilesTest, WriteJsonPrettyLayout) {
  const fs::path target = root_ / "doc.json";
  // The keys go in as b, then a, so the expected text shows that insertion order is kept and
  // nothing is sorted.
  Json doc = Json::object();
  doc["b"] = 1;
  doc["a"] = Json::array();
  ASSERT_TRUE(write_json_pretty(target, doc));
  EXPECT_EQ(get(target), "{\n  \"b\": 1,\n  \"a\": []\n}\n");

  ASSERT_TRUE(write_json_pretty(
      target, Json::object({{"fps", 25.0}, {"name", "Фільм"}, {"e", Json::object()}})));
  // A whole floating-point number keeps its decimal point, letters outside ASCII are written as
  // they are, and an empty object stays on one line.
  EXPECT_EQ(get(target), "{\n  \"fps\": 25.0,\n  \"name\": \"Фільм\",\n  \"e\": {}\n}\n");

  // 0xC3 opens a two-byte sequence that never ends, so the document cannot be written as JSON. The
  // target must still hold the previous document afterwards.
  const Status refused = write_json_pretty(target, Json::object({{"bad", std::string("\xC3")}}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), error_internal("invalid UTF-8 byte at index 0"));
  EXPECT_EQ(get(target), "{\n  \"fps\": 25.0,\n  \"name\": \"Фільм\",\n  \"e\": {}\n}\n");
}

TEST_F(FilesTest, ReadJsonFile) {
  put(root_ / "empty.json", "");
  put(root_ / "blank.json", "  \n {} \t\n");
  put(root_ / "bom.json", "\xEF\xBB\xBF{}");
  put(root_ / "comma.json", "{\"a\":1,}");
  put(root_ / "twice.json", "{\"a\":1,\"a\":2}");
  put(root_ / "plain", "x");
  fs::create_directory(root_ / "folder.json");
  // Opening a pipe for reading normally waits for a writer, and there is none here, so the reader
  // has to turn it away without blocking or this test would hang.
  ASSERT_EQ(::mkfifo((root_ / "pipe.json").c_str(), 0600), 0);

  const auto missing = read_json_file(root_ / "missing.json");
  // A missing file is a success without a value, which lets a caller tell "not there yet" from
  // "there but unreadable". Hence the two levels to unwrap in the checks below.
  ASSERT_TRUE(missing);
  EXPECT_FALSE(missing->has_value());

  const auto blank = read_json_file(root_ / "blank.json");
  ASSERT_TRUE(blank && blank->has_value());
  EXPECT_EQ(**blank, Json::object());

  const auto twice = read_json_file(root_ / "twice.json");
  ASSERT_TRUE(twice && twice->has_value());
  // With the default options the last of two equal keys wins; the strict options refuse the same
  // file in the table below.
  EXPECT_EQ(**twice, Json::object({{"a", 2}}));

  struct Case {
    fs::path path;
    JsonReadOptions options;
    std::string json;
  };
  // The positions count from one: in {"a":1,} the closing brace is column 8, and in {"a":1,"a":2}
  // the second key ends at column 10. An empty file has no first character, so it reports column
  // 0.
  const Case cases[] = {
      {root_ / "empty.json",
       {},
       R"({"code":"file.corrupt","params":{"file":"empty.json","detail":"EOF while parsing a value at line 1 column 0"}})"},
      {root_ / "bom.json",
       {},
       R"({"code":"file.corrupt","params":{"file":"bom.json","detail":"expected value at line 1 column 1"}})"},
      {root_ / "comma.json",
       {},
       R"({"code":"file.corrupt","params":{"file":"comma.json","detail":"trailing comma at line 1 column 8"}})"},
      {root_ / "twice.json", JsonReadOptions::strict(),
       R"({"code":"file.corrupt","params":{"file":"twice.json","detail":"duplicate field `a` at line 1 column 10"}})"},
      {root_ / "folder.json",
       {},
       R"({"code":"file.unreadable","params":{"file":"folder.json","detail":"Is a directory"}})"},
      {root_ / "pipe.json",
       {},
       R"({"code":"file.unreadable","params":{"file":"pipe.json","detail":"not a regular file"}})"},
      {root_ / "plain" / "x.json",
       {},
       R"({"code":"file.unreadable","params":{"file":"x.json","detail":"Not a directory"}})"},
  };
  for (const Case& c : cases) {
    const auto read = read_json_file(c.path, c.options);
    ASSERT_FALSE(read) << c.path;
    EXPECT_EQ(json_of(read.error()), c.json);
  }
}

TEST_F(FilesTest, DiscardPathRemovesATreeAndLogsWhatItCannotRemove) {
  // Has to exist before the first discard_path call, so that a warning from any of them is
  // captured.
  testing::CapturedDiagnostics log;
  fs::create_directories(root_ / "tree" / "inner");
  put(root_ / "tree" / "inner" / "a.txt", "a");
  put(root_ / "single.txt", "b");
  discard_path(root_ / "tree");
  discard_path(root_ / "single.txt");
  // A path that is already gone counts as removed and logs nothing.
  discard_path(root_ / "absent");
  EXPECT_TRUE(names_in(root_).empty());
  EXPECT_TRUE(log.lines().empty());

  // A name longer than any file system takes cannot even be looked at.
  const fs::path unreachable = root_ / std::string(300, 'x');
  discard_path(unreachable);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0], "dubdesk::files warning: " + unreachable.string() +
                                " was not removed: File name too long");
}

}  // namespace
}  // namespace dubdesk
