// The package writer, its archives judged by Python's zipfile and unzip; its temporary
// file on every path; the default file name.
#include <gtest/gtest.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "core/files.hpp"
#include "package/package_file_name.hpp"
#include "package/package_writer.hpp"
#include "support/json_values.hpp"
#include "support/temp_folder.hpp"
#include "support/zip_check.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::folder_names;


TEST(PackageFileName, MakesOneSafeNameOfAnyText) {
  std::string letters;  // 200 two-byte letters
  for (int i = 0; i < 200; ++i) letters += "Ж";
  std::string wide;  // 100 three-byte characters
  for (int i = 0; i < 100; ++i) wide += "\u20AC";
  struct Case {
    std::string text, name;
  };
  // The expected names show the order of the steps: control and reserved characters turn into "_",
  // spaces and dots are trimmed from the ends, the text is cut, and its end is trimmed again. So "
  // \t\n " becomes " __ " and then "__", and 149 letters with " b" are cut to 150 characters, lose
  // the trailing space and end at 149. Text with nothing left gives "Dubdesk".
  const std::vector<Case> cases = {
      {"", "Dubdesk.dubdesk"},
      // Control characters become "_" before the trim.
      {" \t\n ", "__.dubdesk"},
      {"   ", "Dubdesk.dubdesk"},
      {"...", "Dubdesk.dubdesk"},
      {"a/b:c?", "a_b_c_.dubdesk"},
      {"<>\"\\|*", "______.dubdesk"},
      {"\tTake", "_Take.dubdesk"},
      {" Take", "Take.dubdesk"},
      {" ..Night.Train. ", "Night.Train.dubdesk"},
      {"Night Train \u00B7 Anna, Boris", "Night Train \u00B7 Anna, Boris.dubdesk"},
      {"a\u0085b\u007Fc", "a_b_c.dubdesk"},
      {std::string(200, 'a'), std::string(150, 'a') + ".dubdesk"},
      {std::string(149, 'a') + " b", std::string(149, 'a') + ".dubdesk"},
      // 150 two-byte letters are 300 bytes: the name stops at 123 letters (246 bytes).
      {letters, letters.substr(0, 246) + ".dubdesk"},
      // Three-byte characters: 82 of them (246 bytes) fit, the 83rd would pass 247.
      {wide, wide.substr(0, 246) + ".dubdesk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string name = package_file_name(c.text);
    EXPECT_EQ(name, c.name);
    // Linux file systems commonly allow 255 bytes in a name: 247 for the text and 8 for
    // ".dubdesk".
    EXPECT_LE(name.size(), 255u);
  }
}

// A folder of source files and a package target in it.
struct WriterFixture {
  // Stays before target, whose initial value is built from it.
  testing::TempFolder dir;
  fs::path target = dir / "out.dubdesk";

  // Give names that start with "src-": leftovers() tells sources from what the writer leaves by
  // that prefix.
  fs::path source(const std::string& name, const std::string& bytes) {
    const fs::path file = dir / name;
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }
  // Everything in the folder but the sources made with source().
  std::set<std::string> leftovers() {
    std::set<std::string> names = folder_names(dir.path());
    std::erase_if(names, [](const std::string& n) { return n.starts_with("src-"); });
    return names;
  }
};

TEST(PackageWriter, WritesMembersInOrderWithTheFixedConventions) {
  WriterFixture f;
  std::string take(100000, '\0');
  // 251 is prime, so the bytes run 0, 138, 25 and on through all 251 values before they repeat;
  // lost, doubled or shifted bytes would show in the comparison.
  for (std::size_t i = 0; i < take.size(); ++i) take[i] = static_cast<char>(i * 7919 % 251);
  const fs::path take_file = f.source("src-take.wav", take);
  const fs::path tone_file = f.source("src-tone.wav", "RIFF tone");
  Manifest manifest;
  manifest.format = 1;
  manifest.kind = PackageKind::Takes;
  manifest.created = "2025-03-01T14:22:33Z";
  manifest.source = {"film", "0123456789abcdef", "Film"};

  std::vector<std::string> opened;
  auto writer = create_package(f.target);
  ASSERT_TRUE(writer) << error_text(writer.error());
  ASSERT_TRUE(add_manifest_member(*writer, manifest));
  // b stands before a to show that keys keep their order and are not sorted.
  ASSERT_TRUE(add_json_member(*writer, "script.json", parse(R"({"b": 1, "a": [true]})")));
  ASSERT_TRUE(add_file_member(*writer, "takes/\u0416-t1.wav", take_file,
                              [&] { opened.push_back("take"); }));
  ASSERT_TRUE(add_file_member(*writer, "room-tone.wav", tone_file,
                              [&] { opened.push_back("tone"); }));
  EXPECT_TRUE(opened.empty());  // sources are read only when the archive is written
  EXPECT_FALSE(fs::exists(f.target));
  ASSERT_TRUE(finish_package(*writer));
  EXPECT_EQ(opened, (std::vector<std::string>{"take", "tone"}));
  EXPECT_EQ(f.leftovers(), (std::set<std::string>{"out.dubdesk"}));

  const Json listing = testing::python_zip_listing(f.target);
  ASSERT_FALSE(listing.contains("error")) << compact(listing);
  EXPECT_EQ(listing["comment"], "");
  EXPECT_TRUE(listing["bad"].is_null());
  const Json& members = listing["members"];
  ASSERT_EQ(members.size(), 4u);
  const std::vector<std::string> names = {"exchange.json", "script.json", "takes/\u0416-t1.wav",
                                          "room-tone.wav"};
  for (std::size_t i = 0; i < members.size(); ++i) {
    SCOPED_TRACE(names[i]);
    const Json& m = members[i];
    EXPECT_EQ(m["name"], names[i]);
    // 8 is deflate and 0 is stored: the two JSON members are packed, the WAV files go in as they
    // are.
    EXPECT_EQ(m["method"], i < 2 ? 8 : 0);
    // The earliest date a ZIP entry can hold, so the archive does not depend on the clock.
    EXPECT_EQ(m["date"], parse("[1980, 1, 1, 0, 0, 0]"));
    // The upper 16 bits are the Unix mode: 0x81A4 is octal 100644, a regular file with rw-r--r--,
    // which unzip's listing shows below.
    EXPECT_EQ(m["attr"], 0x81A40000u);
    // Bit 11 marks the name as UTF-8; the take's name alone has a letter outside ASCII.
    EXPECT_EQ(m["flags"].get<int>() & 0x800, i == 2 ? 0x800 : 0);
    EXPECT_EQ(m["flags"].get<int>() & 0x1, 0);  // no encryption
    EXPECT_EQ(m["comment"], "");
    EXPECT_EQ(m["zip64"], false);
  }
  EXPECT_EQ(testing::python_zip_member(f.target, "exchange.json"), manifest_to_json(manifest).value());
  EXPECT_EQ(testing::python_zip_member(f.target, "script.json"), "{\n  \"b\": 1,\n  \"a\": [\n    true\n  ]\n}");
  EXPECT_EQ(testing::python_zip_member(f.target, "takes/\u0416-t1.wav"), take);
  EXPECT_EQ(members[2]["packed"], take.size());
  EXPECT_EQ(testing::python_zip_member(f.target, "room-tone.wav"), "RIFF tone");
  EXPECT_EQ(testing::unzip_test(f.target), 0);
  const std::string zipinfo = testing::unzip_listing(f.target);
  EXPECT_NE(zipinfo.find("-rw-r--r--"), std::string::npos) << zipinfo;
  EXPECT_NE(zipinfo.find("80-Jan-01 00:00"), std::string::npos) << zipinfo;
  // A line beginning with drw would be a folder entry; takes/ exists as a prefix of the member's
  // name alone.
  EXPECT_EQ(zipinfo.find("drw"), std::string::npos) << zipinfo;
}

TEST(PackageWriter, AnEarlierTargetChangesOnlyByTheFinalRename) {
  WriterFixture f;
  // Stands for a package written earlier, which must stay readable until the new one is whole.
  std::ofstream(f.target) << "earlier";
  auto writer = create_package(f.target);
  ASSERT_TRUE(writer);
  ASSERT_TRUE(add_bytes_member(*writer, "exchange.json", "{}"));
  EXPECT_EQ(testing::read_bytes(f.target), "earlier");
  EXPECT_EQ(f.leftovers().size(), 2u);  // the target and the temporary file
  ASSERT_TRUE(finish_package(*writer));
  EXPECT_EQ(testing::python_zip_member(f.target, "exchange.json"), "{}");
  EXPECT_EQ(f.leftovers(), (std::set<std::string>{"out.dubdesk"}));
}

TEST(PackageWriter, EveryFailureLeavesNoTemporaryFileAndTheTargetAsItWas) {
  struct Case {
    std::string name;
    std::function<Status(WriterFixture&, PackageWriter&)> act;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"a vanished source",
       [](WriterFixture& f, PackageWriter& w) {
         // A missing source is refused when it is added, before finish_package.
         return add_file_member(w, "takes/x-t1.wav", f.dir / "src-gone.wav");
       },
       R"(file.unreadable {"file":"src-gone.wav","detail":"No such file or directory"})"},
      {"a source that is a folder",
       [](WriterFixture& f, PackageWriter& w) {
         fs::create_directory(f.dir / "src-folder.wav");
         return add_file_member(w, "takes/x-t1.wav", f.dir / "src-folder.wav");
       },
       "file.unreadable"},
      {"a source removed after it was added",
       [](WriterFixture& f, PackageWriter& w) -> Status {
         // The source is good when added, so the failure has to come from finish_package, which is
         // when the bytes are read.
         const fs::path file = f.source("src-late.wav", "late");
         if (auto added = add_file_member(w, "takes/x-t1.wav", file); !added) return added;
         fs::remove(file);
         return finish_package(w);
       },
       R"(file.unreadable {"file":"src-late.wav","detail":"No such file or directory"})"},
      {"a source replaced after it was added",
       [](WriterFixture& f, PackageWriter& w) -> Status {
         const fs::path file = f.source("src-swap.wav", "first");
         if (auto added = add_file_member(w, "takes/x-t1.wav", file); !added) return added;
         f.source("src-other.wav", "other");
         // Both texts have five bytes, so the length gives nothing away; the rename puts a
         // different file under the same path, and the writer has to notice that.
         fs::rename(f.dir / "src-other.wav", file);
         return finish_package(w);
       },
       R"(file.unreadable {"file":"src-swap.wav","detail":"the file was replaced while it was packed"})"},
      {"a source cut short after it was added",
       [](WriterFixture& f, PackageWriter& w) -> Status {
         const fs::path file = f.source("src-short.wav", "longer bytes");
         if (auto added = add_file_member(w, "takes/x-t1.wav", file); !added) return added;
         // Cut in place from 12 bytes to 3: it is still the same file, so the error is about its
         // length.
         fs::resize_file(file, 3);
         return finish_package(w);
       },
       R"(file.unreadable {"file":"src-short.wav","detail":"the file became shorter while it was packed"})"},
      {"adding after the finish",
       [](WriterFixture&, PackageWriter& w) -> Status {
         if (auto done = finish_package(w); !done) return done;
         return add_bytes_member(w, "late.json", "{}");
       },
       R"(internal {"detail":"package already finished"})"},
      {"finishing twice",
       [](WriterFixture&, PackageWriter& w) -> Status {
         if (auto done = finish_package(w); !done) return done;
         return finish_package(w);
       },
       R"(internal {"detail":"package already finished"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriterFixture f;
    std::ofstream(f.target) << "earlier";
    // Taken from the case's name: a new case in which the package gets finished must begin with
    // one of these words.
    const bool finishes = c.name.starts_with("adding") || c.name.starts_with("finishing");
    {
      // This scope ends the writer's life before the folder is looked at, so a temporary file may
      // be removed by the failure itself or by the writer's destruction.
      auto writer = create_package(f.target);
      ASSERT_TRUE(writer);
      ASSERT_TRUE(add_bytes_member(*writer, "exchange.json", "{}"));
      const Status outcome = c.act(f, *writer);
      ASSERT_FALSE(outcome);
      const std::string text = error_text(outcome.error());
      // Compared over the length of the expected text, so a case may give just the start, as the
      // one with a folder for a source does.
      EXPECT_EQ(text.substr(0, c.error.size()), c.error);
    }
    std::set<std::string> left = f.leftovers();
    EXPECT_EQ(left, (std::set<std::string>{"out.dubdesk"}));
    // A finished package is whole; a failed one never reached the target.
    if (finishes) {
      EXPECT_EQ(testing::python_zip_member(f.target, "exchange.json"), "{}");
    } else {
      EXPECT_EQ(testing::read_bytes(f.target), "earlier");
    }
  }
}

TEST(PackageWriter, RefusesTargetsItCannotWriteBeside) {
  EXPECT_EQ(error_text(create_package("loose.dubdesk").error()),
            R"(file.writeFailed {"file":"loose.dubdesk"})");
  testing::TempFolder dir;
  const auto missing = create_package(dir / "absent" / "p.dubdesk");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ErrorCode::FolderUnwritable);
  // Here the missing folder is at fault, so the error names it in full and not the package.
  EXPECT_EQ(missing.error().params["folder"], (dir / "absent").string());
}

TEST(PackageWriter, PassesOverATakenTemporaryName) {
  testing::TempFolder dir;
  // The counter's next values, taken by files another process left.
  auto probe = create_temp_file(dir.path(), "dubdesk");
  ASSERT_TRUE(probe);
  const std::string probe_name = probe->path.filename().string();
  // Just the name was wanted; the file would otherwise be counted among the folder's names at the
  // end.
  fs::remove(probe->path);
  // Size minus 5 is the character before ".tmp", so the search finds the dot ahead of the number.
  // For "x.12.tmp" it starts at the 2, finds index 1 and gives the stem "x."; stoull stops at the
  // next dot and reads 12, so next is 13.
  const std::size_t dot = probe_name.rfind('.', probe_name.size() - 5);
  const std::string stem = probe_name.substr(0, dot + 1);
  const std::uint64_t next = std::stoull(probe_name.substr(dot + 1)) + 1;
  std::set<std::string> taken;
  // Takes the three numbers that follow. This relies on the counter going up by one for each file
  // and on nothing else drawing from it in between.
  for (std::uint64_t n = next; n < next + 3; ++n) {
    taken.insert(stem + std::to_string(n) + ".tmp");
    std::ofstream(dir / (stem + std::to_string(n) + ".tmp")) << "left";
  }
  {
    auto writer = create_package(dir / "p.dubdesk");
    ASSERT_TRUE(writer);
    EXPECT_FALSE(taken.contains(writer->temp_path().filename().string()));
    EXPECT_TRUE(writer->temp_path().filename().string().starts_with(stem));
    ASSERT_TRUE(add_bytes_member(*writer, "exchange.json", "{}"));
    ASSERT_TRUE(finish_package(*writer));
  }
  taken.insert("p.dubdesk");
  EXPECT_EQ(folder_names(dir.path()), taken);
  for (const std::string& name : taken) {
    if (name != "p.dubdesk") EXPECT_EQ(testing::read_bytes(dir / name), "left");
  }
}

// Opt-in (DUBDESK_LARGE_ZIP=1): a sparse source past 4 GiB gets ZIP64 sizes. It writes
// 4.1 GiB into the package, so it runs only with room for it.
TEST(PackageWriter, LargeSparseMemberGetsZip64) {
  if (std::getenv("DUBDESK_LARGE_ZIP") == nullptr) GTEST_SKIP() << "set DUBDESK_LARGE_ZIP=1";
  testing::TempFolder dir;
  // 4100 MiB is 4299161600 bytes, just past 4294967295, the largest number a 32-bit size field can
  // hold.
  const std::uint64_t size = 4100ull << 20;
  struct statvfs disk {};
  ASSERT_EQ(::statvfs(dir.path().c_str(), &disk), 0);
  // The package needs the full size, and 256 MiB are kept as a margin; the sparse source takes
  // hardly any blocks.
  if (static_cast<std::uint64_t>(disk.f_bavail) * disk.f_frsize < size + (256ull << 20)) {
    GTEST_SKIP() << "too little free space";
  }
  const fs::path source = dir / "sparse.bin";
  { std::ofstream(source) << "head"; }
  // Lengthening the file leaves a hole that reads as zeros, so this is quick and takes little
  // disk.
  fs::resize_file(source, size);
  const fs::path target = dir / "big.dubdesk";
  {
    auto writer = create_package(target);
    ASSERT_TRUE(writer);
    ASSERT_TRUE(add_bytes_member(*writer, "exchange.json", "{}"));
    ASSERT_TRUE(add_file_member(*writer, "picture.mp4", source));
    ASSERT_TRUE(finish_package(*writer));
  }
  fs::remove(source);
  const Json listing = testing::python_zip_listing(target, false);
  ASSERT_FALSE(listing.contains("error")) << compact(listing);
  ASSERT_EQ(listing["members"].size(), 2u);
  EXPECT_EQ(listing["members"][1]["size"], size);
  EXPECT_EQ(listing["members"][1]["zip64"], true);
  // The small member beside it keeps the plain 32-bit form.
  EXPECT_EQ(listing["members"][0]["zip64"], false);
  EXPECT_EQ(testing::unzip_test(target), 0);
}

}  // namespace
}  // namespace dubdesk
