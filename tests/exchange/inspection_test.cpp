// Inspecting returned takes through the command as the shell calls it: folders of WAV files
// with the odd entries a folder holds, takes packages written by exchange_return and by
// Python's zipfile, and the tokens the inspections are kept under.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstdlib>

#include "exchange/exchanges.hpp"
#include "roles_fixture.hpp"
#include "studio_project.hpp"
#include "support/zip_check.hpp"

namespace dubdesk::exchange_test {
namespace {

// Checks how a picked folder turns into a list of takes and how inspections are numbered, kept and
// dropped. The WAV files are assembled byte by byte with little-endian numbers, so that a header
// can declare far more audio than the file holds and still give an exact length. Inspector passes
// each inspection to a studio project, whose tokens start again at 1 for every new Inspector.
// Expected items are built whole and compared with the reply, so an extra or missing field fails
// the test too.
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A WAV head: "fmt " of the format and a data chunk declaring `data` bytes (and holding
// `held`), after a JUNK chunk of `junk` bytes when asked.
std::string wav_file(std::uint16_t channels, std::uint32_t data, std::size_t held = 64,
                     std::size_t junk = 0) {
  std::string chunks;
  // With 5000 bytes of junk the fmt chunk starts at 12 + 8 + 5000 = 5020, beyond the first 4096
  // bytes of the file.
  if (junk > 0) {
    chunks += "JUNK";
    put32(chunks, static_cast<std::uint32_t>(junk));
    chunks += std::string(junk, '\0');
  }
  chunks += "fmt ";
  put32(chunks, 16);
  // The explicit length keeps the zero byte; a plain literal would end at it and shift every later
  // field.
  chunks += std::string("\x01\x00", 2);
  chunks += static_cast<char>(channels);
  chunks += '\0';
  put32(chunks, 48000);
  // Bytes per second for 3-byte samples: 144000 for mono and 288000 for stereo. Dividing the
  // declared data size by this gives the seconds the tests expect.
  put32(chunks, 48000 * 3 * channels);
  chunks += static_cast<char>(3 * channels);
  chunks += '\0';
  chunks += std::string("\x18\x00", 2);
  chunks += "data";
  // The size written is the declared one and may differ from `held`, while the RIFF size below
  // counts the bytes really present.
  put32(chunks, data);
  chunks += std::string(held, '\0');
  std::string out = "RIFF";
  put32(out, static_cast<std::uint32_t>(chunks.size() + 4));
  return out + "WAVE" + chunks;
}

// The studio's project, inspecting.
struct Inspector {
  Json inspect(std::optional<fs::path> pick, bool folder, const std::string& title = "Inspect") {
    return studio.inspect(std::move(pick), folder, title);
  }
  std::shared_ptr<const ExchangeEntry> entry(std::uint64_t token) { return studio.entry(token); }
  std::vector<std::uint64_t> tokens() { return studio.tokens(); }
  StudioProject studio{"film", false};
};

// A file from a folder has no manifest behind it, so its line, rating, note, textKey and variant
// are null and it is not chosen beforehand.
Json item(const std::string& name, double seconds, bool convert, Json problem = nullptr) {
  return Json{{"name", name},   {"line", nullptr},     {"chosen", false}, {"seconds", seconds},
              {"rating", nullptr}, {"note", nullptr},  {"textKey", nullptr}, {"variant", nullptr},
              {"convert", convert}, {"duplicate", false}, {"problem", std::move(problem)}};
}

const Json kNotAWav = parse(R"({"code": "wav.corrupt", "params": {"detail": "not a WAV"}})");

TEST(InspectFolder, ItemsOfTheFilesAFolderHolds) {
  Inspector in;
  const fs::path folder = in.studio.dir / "WAVs";
  // 144072 / 144000 is 1.0005, which the reply rounds to 1.001.
  in.studio.dir.write(folder / "b.WAV", wav_file(1, 144072));
  // 288000 bytes at the stereo rate are exactly 1 s; the second channel is what makes this file
  // need converting.
  in.studio.dir.write(folder / "a.wav", wav_file(2, 288000));
  in.studio.dir.write(folder / "B.wav", wav_file(1, 144072, 64, 5000));  // data past 4096
  in.studio.dir.write(folder / "x.wav", "plain text");
  // The byte 0xFF is not valid UTF-8, so the reply shows a replacement character in its place. The
  // literal is split because the d would otherwise be read as part of the hex escape.
  in.studio.dir.write(folder / "\xff" "d.wav", wav_file(1, 72000));
  // From here on nothing may appear among the items: a hidden file, another extension, a
  // directory, a symlink and a fifo, three of them with names ending in .wav.
  in.studio.dir.write(folder / ".take.wav", wav_file(1, 144072));
  in.studio.dir.write(folder / "notes.txt", "notes");
  fs::create_directory(folder / "old.wav");
  fs::create_symlink(folder / "b.WAV", folder / "link.wav");
  // Opening a fifo for reading blocks until a writer comes, so it has to be passed over without
  // being opened that way.
  ASSERT_EQ(::mkfifo((folder / "fifo.wav").c_str(), 0644), 0);

  const Json reply = in.inspect(folder, true);
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  const Json& ok = reply["ok"];
  // The items follow the byte order of the raw names: capitals before small letters, and 0xFF
  // last. B.wav has no known length but also no problem, and is marked for converting.
  Json expected = {{"kind", "folder"}, {"name", "WAVs"}, {"same", true}, {"source", nullptr},
                   {"author", nullptr}, {"roles", Json::array()}, {"lines", Json::array()},
                   {"items", Json::array({item("B.wav", 0, true), item("a.wav", 1.0, true),
                                          item("b.WAV", 1.001, false), item("x.wav", 0, false, kNotAWav),
                                          item("\uFFFD" "d.wav", 0.5, false)})},
                   {"roomTone", false}, {"token", 1}};
  EXPECT_EQ(ok, expected);
  const auto entry = in.entry(1);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->project, "night-train");
  const auto* source = std::get_if<FolderSource>(&entry->source);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->path, folder);
  // The raw name is kept for the import, which opens the file by it.
  EXPECT_EQ(source->names, (std::vector<std::string>{"B.wav", "a.wav", "b.WAV", "x.wav", "\xff" "d.wav"}));
  const auto requests = in.studio.harness.dialogs.requests();
  EXPECT_EQ(requests.back().title, "Inspect");
  EXPECT_TRUE(requests.back().filters.empty());
}

TEST(InspectFolder, CountsAndRefusals) {
  struct Case {
    std::string name;
    std::size_t wavs;
    std::string reply;  // "" for an answer
  };
  for (const Case& c : std::vector<Case>{{"none", 0, R"({"err":{"code":"exchange.noWavs"}})"},
                                         {"4000", 4000, ""},
                                         {"4001", 4001, R"({"err":{"code":"exchange.tooMany","params":{"max":4000}}})"}}) {
    SCOPED_TRACE(c.name);
    Inspector in;
    const fs::path folder = in.studio.dir / "many";
    // None of these three counts as a WAV: with no others the folder is refused as empty, and with
    // 4000 others it is still within the limit.
    fs::create_directories(folder / "old.wav");
    in.studio.dir.write(folder / "notes.txt", "x");
    in.studio.dir.write(folder / ".take.wav", wav_file(1, 100));
    // The temporary stream creates an empty file. Its content does not matter here, since
    // unreadable WAVs are listed as items too.
    for (std::size_t i = 0; i < c.wavs; ++i) std::ofstream(folder / ("t" + std::to_string(i) + ".wav"));
    const Json reply = in.inspect(folder, true);
    if (c.reply.empty()) {
      ASSERT_TRUE(reply.contains("ok"));
      EXPECT_EQ(reply["ok"]["items"].size(), c.wavs);
      EXPECT_EQ(reply["ok"]["token"], 1);
    } else {
      EXPECT_EQ(compact(reply), c.reply);
      // A refused inspection leaves no entry behind.
      EXPECT_TRUE(in.tokens().empty());
    }
  }
  Inspector in;
  EXPECT_EQ(compact(in.inspect(in.studio.dir / "absent", true)),
            R"({"err":{"code":"file.unreadable","params":{"file":"absent","detail":"No such file or directory"}}})");
  // The folder itself exists, so the control character in the title is the only reason for the
  // refusal.
  EXPECT_EQ(compact(in.inspect(in.studio.dir.path(), true, "a\x01")),
            R"({"err":{"code":"request.invalid","params":{"detail":"a dialog title is one line of up to 120 characters"}}})");
}

TEST(InspectTokens, CountFromOneAndKeepTheNewestFour) {
  Inspector in;
  const fs::path folder = in.studio.dir / "w";
  in.studio.dir.write(folder / "a.wav", wav_file(1, 144072));
  // A cancelled dialog and a failed inspection take no number, so the loop below still starts at
  // 1.
  EXPECT_EQ(compact(in.inspect(std::nullopt, true)), R"({"ok":null})");
  EXPECT_EQ(in.inspect(in.studio.dir / "absent", true).contains("err"), true);
  for (std::uint64_t token = 1; token <= 5; ++token) {
    EXPECT_EQ(in.inspect(folder, true)["ok"]["token"], token);
  }
  EXPECT_EQ(in.tokens(), (std::vector<std::uint64_t>{2, 3, 4, 5}));
  auto drop = [&](Json token) { return compact(in.studio.call("exchange_drop", Json{{"token", std::move(token)}})); };
  // Dropping answers null whether the token is held, already pushed out or was never given; only 3
  // actually leaves the list.
  EXPECT_EQ(drop(1), R"({"ok":null})");  // pushed out already
  EXPECT_EQ(drop(3), R"({"ok":null})");
  EXPECT_EQ(drop(99), R"({"ok":null})");
  EXPECT_EQ(in.tokens(), (std::vector<std::uint64_t>{2, 4, 5}));
  // None of these is an unsigned integer, so the call is refused over its arguments and the kept
  // tokens do not change.
  for (const Json& bad : {Json(-1), Json(2.5), Json("7")}) {
    SCOPED_TRACE(compact(bad));
    const std::string reply = drop(bad);
    EXPECT_NE(reply.find("invalid args `token` for command `exchange_drop`"), std::string::npos) << reply;
  }
  EXPECT_EQ(in.tokens(), (std::vector<std::uint64_t>{2, 4, 5}));
  // Dropping frees no number: the count goes on from the highest token given.
  EXPECT_EQ(in.inspect(folder, true)["ok"]["token"], 6);
}

}  // namespace
}  // namespace dubdesk::exchange_test
