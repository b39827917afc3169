// The named mix versions through the dispatcher, one lifecycle per behaviour: the file's
// form, the limits of names and counts, ids that never come back, versions hidden by
// today's script, damaged files, and saves racing each other.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/json/writer.hpp"
#include "mix/commands.hpp"
#include "mix/mix_snapshots.hpp"
#include "mix/snapshot_store.hpp"
#include "session/session_fixture.hpp"
#include "support/forked_runs.hpp"
#include "support/invoke_harness.hpp"

namespace dubdesk {
namespace {

using namespace session_test;
using testing::InvokeHarness;
using testing::reply_json;

// A mix as the page sends it, with strips for the given roles.
Json page_mix(const std::vector<std::string>& roles, double role_db = -3) {
  // The numbers are whole and the duck has no band, so a stored copy shows what reading the mix
  // does to it: 12 becomes 12.0 and the band is filled in as "full".
  Json mix = parse(R"({"v":1,"layout":"stereo","bed":{"kind":"me","db":0,"mute":false,)"
                   R"("duck":{"on":true,"depth":12,"attack":200,"hold":150,"release":500}},)"
                   R"("roles":{},"dialogue":{"db":0},"master":{"db":0},"clips":{}})");
  for (const std::string& role : roles) {
    mix["roles"][role] = Json{{"db", role_db}, {"mute", false}, {"pan", 0}};
  }
  return mix;
}

// One stored version as the file's writer writes it.
Json stored(const std::string& id, const Json& mix) {
  // Passing through read_mix and mix_to_value gives the normalised form. That step checks no
  // ranges, so a strip at 90 dB can be stored this way, while a mix of the wrong shape makes
  // value() throw.
  return Json{{"id", id}, {"name", "v " + id}, {"at", "2025-03-01T10:00:00Z"},
              {"mix", mix_to_value(read_mix(mix).value())}};
}

// Tests compare this text with the file byte for byte, so it needs the writer's key order, pretty
// layout and final newline. The next number is given apart from the list, because it may run ahead
// of the ids in it.
std::string store_text(std::uint64_t next, const std::vector<Json>& list) {
  Json store = Json{{"v", 1}, {"next", next}, {"list", list}};
  return json_text(store, JsonLayout::Pretty).value() + "\n";
}

// The ids of an answer, in its order.
std::vector<std::string> ids(const Json& reply) {
  // An error reply has no "ok" key, so at() throws and the test fails here instead of going on
  // with an empty list.
  std::vector<std::string> found;
  for (const Json& snap : reply.at("ok")) found.push_back(snap.at("id").get<std::string>());
  return found;
}

// The expected text is parsed first, so replies are compared as JSON values and not by their
// spacing.
Json error(std::string_view text) { return Json{{"err", parse(text)}}; }

// Every test starts with a fresh library holding one project, "film", whose script has the roles
// R1 and R2 and which has no versions file yet. Calls go through the command table as JSON, and
// files are written directly to set up states the commands wouldn't produce.
class MixSnapshots : public ::testing::Test {
 protected:
  MixSnapshots() {
    install_mix(table);
    harness.state().manage(studio);
    // The folder has to be set before write_script, which puts script.json into it.
    folder = library_test::make_project(library, "film");
    write_script({"R1", "R2"});
  }

  // Replaces the whole script, so a second call with fewer roles plays the part of a role removed
  // later. The one line belongs to the first role, so the list must not be empty.
  void write_script(const std::vector<std::string>& roles) {
    Json script = Json{{"title", "Film"}, {"roles", Json::array()}, {"lines", Json::array()}};
    for (const std::string& role : roles) script["roles"].push_back(Json{{"id", role}});
    script["lines"].push_back(Json{{"id", "L1"}, {"role", roles.front()}});
    write_text(folder / "script.json", script.dump());
  }

  // The listing, a save and a delete all answer with the versions that remain, newest first, under
  // "ok", or with an error under "err". A test can therefore check the outcome of a change from
  // its own reply.
  Json list() { return reply_json(harness.invoke("mix_snapshots", Json{{"id", "film"}})); }
  Json save(const std::string& name, const Json& mix) {
    return reply_json(
        harness.invoke("save_mix_snapshot", Json{{"id", "film"}, {"name", name}, {"mix", mix}}));
  }
  Json remove(const std::string& snap) {
    return reply_json(harness.invoke("delete_mix_snapshot", Json{{"id", "film"}, {"snap", snap}}));
  }
  fs::path file() const { return folder / "mix-snapshots.json"; }

  // The order of these members matters: the studio is built from dir and library, and the harness
  // keeps the address of the table, so it must be built after the table and destroyed before it.
  TempDir dir;
  fs::path library = dir / "library";
  std::shared_ptr<Studio> studio = library_test::make_studio(dir, library);
  CommandTable table;
  InvokeHarness harness{&table};
  fs::path folder;
};

TEST_F(MixSnapshots, TheFirstSaveWritesTheFileOfANewProject) {
  // Neither a listing nor a delete may create the file; only a save does.
  EXPECT_EQ(list(), (Json{{"ok", Json::array()}}));
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_EQ(remove("s1"), error(R"({"code":"mix.snapshotMissing"})"));
  EXPECT_FALSE(fs::exists(file()));

  // The strip of a role the script does not have is pruned before the mix is stored.
  const Json saved = save(" \u3000 Final mix\t\n", page_mix({"R1", "R9"}));
  ASSERT_TRUE(saved.contains("ok")) << saved.dump();
  ASSERT_EQ(saved["ok"].size(), 1u);
  const Json& snap = saved["ok"][0];
  // The time comes from the clock, so it is taken from the reply, checked for its form, and then
  // put into both expected texts below.
  const std::string at = snap.at("at").get<std::string>();
  EXPECT_TRUE(std::regex_match(at, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)"))) << at;
  // Compared as text, because the order of the keys and the form of the numbers are part of what
  // is checked.
  EXPECT_EQ(compact(snap),
            R"({"id":"s1","name":"Final mix","at":")" + at + R"(","mix":{"v":1,"layout":"stereo",)"
            R"("bed":{"kind":"me","db":0.0,"mute":false,"duck":{"on":true,"depth":12.0,)"
            R"("attack":200.0,"hold":150.0,"release":500.0,"band":"full"}},)"
            R"("roles":{"R1":{"db":-3.0,"mute":false,"pan":0.0}},"dialogue":{"db":0.0},)"
            R"("master":{"db":0.0},"clips":{}}})");
  EXPECT_EQ(read_text(file()),
            "{\n"
            "  \"v\": 1,\n"
            "  \"next\": 2,\n"
            "  \"list\": [\n"
            "    {\n"
            "      \"id\": \"s1\",\n"
            "      \"name\": \"Final mix\",\n"
            "      \"at\": \"" + at + "\",\n"
            "      \"mix\": {\n"
            "        \"v\": 1,\n"
            "        \"layout\": \"stereo\",\n"
            "        \"bed\": {\n"
            "          \"kind\": \"me\",\n"
            "          \"db\": 0.0,\n"
            "          \"mute\": false,\n"
            "          \"duck\": {\n"
            "            \"on\": true,\n"
            "            \"depth\": 12.0,\n"
            "            \"attack\": 200.0,\n"
            "            \"hold\": 150.0,\n"
            "            \"release\": 500.0,\n"
            "            \"band\": \"full\"\n"
            "          }\n"
            "        },\n"
            "        \"roles\": {\n"
            "          \"R1\": {\n"
            "            \"db\": -3.0,\n"
            "            \"mute\": false,\n"
            "            \"pan\": 0.0\n"
            "          }\n"
            "        },\n"
            "        \"dialogue\": {\n"
            "          \"db\": 0.0\n"
            "        },\n"
            "        \"master\": {\n"
            "          \"db\": 0.0\n"
            "        },\n"
            "        \"clips\": {}\n"
            "      }\n"
            "    }\n"
            "  ]\n"
            "}\n");
  EXPECT_EQ(list(), saved);

  // Removing the last version keeps the count.
  EXPECT_EQ(remove("s1"), (Json{{"ok", Json::array()}}));
  // The next number stays at 2 with an empty list, so the save that follows gets s2 and not s1
  // again.
  EXPECT_EQ(read_text(file()), "{\n  \"v\": 1,\n  \"next\": 2,\n  \"list\": []\n}\n");
  EXPECT_EQ(ids(save("Again", page_mix({}))), (std::vector<std::string>{"s2"}));
}

TEST_F(MixSnapshots, TwentyFourAreKeptAndIdsGoOnAfterADelete) {
  std::vector<std::string> newest_first;
  for (int i = 1; i <= 24; ++i) {
    // The answer lists the newest version first, so each new id goes to the front.
    newest_first.insert(newest_first.begin(), "s" + std::to_string(i));
    ASSERT_EQ(ids(save("take " + std::to_string(i), page_mix({"R1"}))), newest_first);
  }
  // Kept to show that the refused save leaves the file as it was, its next number included.
  const auto full = read_text(file());
  EXPECT_EQ(save("one more", page_mix({"R1"})),
            error(R"({"code":"mix.snapshotTooMany","params":{"max":24}})"));
  EXPECT_EQ(read_text(file()), full);

  newest_first.erase(std::find(newest_first.begin(), newest_first.end(), "s2"));
  EXPECT_EQ(ids(remove("s2")), newest_first);
  // The refused save used up no number: s24 was the last id given, so this one is s25.
  newest_first.insert(newest_first.begin(), "s25");
  EXPECT_EQ(ids(save("one more", page_mix({"R1"}))), newest_first);
  // A deleted id is not found again, and is not given again.
  EXPECT_EQ(remove("s2"), error(R"({"code":"mix.snapshotMissing"})"));
  // At this point s25 exists, so the miss shows that ids are matched with their case.
  EXPECT_EQ(remove("S25"), error(R"({"code":"mix.snapshotMissing"})"));
  ASSERT_TRUE(remove("s25").contains("ok"));
  // The newest version has just been deleted, so a number worked out from the highest id left,
  // s24, would give s25 again. The counter in the file gives s26.
  EXPECT_EQ(ids(save("last", page_mix({"R1"})))[0], "s26");
}

TEST_F(MixSnapshots, TodaysScriptHidesOrPrunesVersionsItDoesNotFit) {
  // A role's gain out of range, as a hand edit could leave it.
  const Json loud = page_mix({"R1"}, 90);
  // The file keeps the oldest version first. It gets s1, s2, s3 with the gain out of range and a
  // second s2, and the loop adds s4 to s23, which makes 4 + 20 = 24 entries.
  std::vector<Json> versions = {stored("s1", page_mix({"R1", "R2"})), stored("s2", page_mix({})),
                                stored("s3", loud), stored("s2", page_mix({"R2"}))};
  for (int i = 4; i < 24; ++i) versions.push_back(stored("s" + std::to_string(i), page_mix({})));
  write_text(file(), store_text(30, versions));
  write_script({"R1"});

  std::vector<std::string> shown;
  for (int i = 23; i >= 4; --i) shown.push_back("s" + std::to_string(i));
  // The order of the file is reversed: s23 down to s4, then the two versions named s2, then s1. s3
  // is left out because of its gain, so 23 of the 24 are shown.
  for (const char* id : {"s2", "s2", "s1"}) shown.push_back(id);
  const Json listed = list();
  EXPECT_EQ(ids(listed), shown);
  // The answer drops the strip of the removed role R2; the file keeps it.
  EXPECT_EQ(listed["ok"].back()["mix"]["roles"], parse(R"({"R1":{"db":-3.0,"mute":false,"pan":0.0}})"));
  EXPECT_EQ(listed["ok"][shown.size() - 2]["mix"]["roles"], Json::object());
  // Listing prunes only its answer and writes nothing back, so the strip of R2 would be there
  // again if the role returned to the script.
  EXPECT_EQ(read_text(file()), store_text(30, versions));

  // The hidden one counts toward the 24 and goes with its id.
  EXPECT_EQ(save("more", page_mix({})), error(R"({"code":"mix.snapshotTooMany","params":{"max":24}})"));
  // The delete finds a version that the listing hides. The answer stays the same, since s3 was not
  // in it before.
  EXPECT_EQ(ids(remove("s3")), shown);
  // Both versions with one id go in one delete.
  shown.erase(std::remove(shown.begin(), shown.end(), "s2"), shown.end());
  EXPECT_EQ(ids(remove("s2")), shown);
  // Takes out entries 1 to 3, the first s2, s3 and the second s2, which leaves s1 and s4 to s23.
  // The text compared next also shows that s1 still has its R2 strip after two rewrites.
  versions.erase(versions.begin() + 1, versions.begin() + 4);
  EXPECT_EQ(read_text(file()), store_text(30, versions));
  EXPECT_EQ(ids(save("more", page_mix({})))[0], "s30");
}

TEST_F(MixSnapshots, NamesAreOneLineOfUpTo60Characters) {
  const std::string refused = R"({"code":"mix.snapshotName","params":{"max":60}})";
  std::string cyrillic60;
  // The letter takes two bytes in UTF-8, so this name is 120 bytes long and passes only if
  // characters are counted.
  for (int i = 0; i < 60; ++i) cyrillic60 += "ж";
  struct Case {
    std::string given;
    std::string stored;  // empty: refused
  };
  // White space at the ends is trimmed first, Unicode spaces and line separators included, and the
  // length is measured afterwards. Inside the name a double space stays, but a control character
  // such as a tab, a line feed or U+0085 refuses it. The literal with \x7f is split in two because
  // the b after it would otherwise be read as another hex digit.
  const std::vector<Case> cases = {
      {"  Final  mix ", "Final  mix"},
      {cyrillic60, cyrillic60},
      {"\u00a0\u2028" + cyrillic60 + "\u0085 ", cyrillic60},
      {cyrillic60 + "ж", ""},
      {"a\tb", ""},
      {"a\nb", ""},
      {"a\x7f" "b", ""},
      {"a\u0085b", ""},
      {" \t\u3000", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const Json reply = save(c.given, page_mix({}));
    if (c.stored.empty()) {
      EXPECT_EQ(reply, error(refused));
    } else {
      ASSERT_TRUE(reply.contains("ok")) << reply.dump();
      EXPECT_EQ(reply["ok"][0]["name"], c.stored);
    }
  }
  // Only the three accepted names took a number; the refused ones left no gap in the ids.
  EXPECT_EQ(ids(list()), (std::vector<std::string>{"s3", "s2", "s1"}));
}

TEST_F(MixSnapshots, TheChecksRunNameThenScriptThenMixThenCount) {
  // 24 stored, so only a save that passes every other check meets the count.
  std::vector<Json> versions;
  for (int i = 1; i <= 24; ++i) versions.push_back(stored("s" + std::to_string(i), page_mix({})));
  write_text(file(), store_text(25, versions));
  Json big = page_mix({});
  big["bed"]["env"] = Json::array();
  // Each entry takes about 11 bytes as compact JSON, [899999,0] and a comma for the last ones, so
  // 900000 of them come to roughly 9.8 million bytes, above the limit of 8388608.
  for (int i = 0; i < 900000; ++i) big["bed"]["env"].push_back(Json::array({i, 0}));
  struct Case {
    const char* name;
    std::string given;
    Json mix;
    std::string reply;
  };
  // The store is full, so every one of these saves would also be refused for the count. Getting
  // another error shows that its check ran earlier, and the first case, with a blank name and a
  // bad gain, puts the name before the mix.
  const std::vector<Case> cases = {
      {"name before mix", "\t", page_mix({"R1"}, 90), R"({"code":"mix.snapshotName","params":{"max":60}})"},
      {"gain", "x", page_mix({"R1"}, 90),
       R"({"code":"request.invalid","params":{"detail":"mix: role R1: 90 dB outside -60..+24"}})"},
      {"not a mix", "x", parse(R"({"v":1,"layout":"quad"})"),
       R"({"code":"request.invalid","params":{"detail":"mix: unknown variant `quad`, expected `mono` or `stereo`"}})"},
      {"above 8 MiB", "x", big, R"({"code":"mix.tooBig"})"},
      {"count last", "x", page_mix({"R1"}), R"({"code":"mix.snapshotTooMany","params":{"max":24}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(save(c.given, c.mix), error(c.reply));
  }
  // Without a script the save stops before the mix, the listing after reading the file.
  fs::remove(folder / "script.json");
  const std::string no_script = R"({"code":"project.fileMissing","params":{"file":"script.json"}})";
  // The mix is out of range too, so this reply shows that the script is looked for before the mix
  // is checked.
  EXPECT_EQ(save("x", page_mix({"R1"}, 90)), error(no_script));
  EXPECT_EQ(list(), error(no_script));
  // A blank name is refused even with the script gone, which puts the name check ahead of the
  // script.
  EXPECT_EQ(save("\t", page_mix({})), error(R"({"code":"mix.snapshotName","params":{"max":60}})"));
  EXPECT_EQ(read_text(file()), store_text(25, versions));
}

TEST_F(MixSnapshots, ADeleteStoresTheRemovalEvenWhenTheScriptIsGone) {
  const std::vector<Json> versions = {stored("s1", page_mix({})), stored("s2", page_mix({}))};
  write_text(file(), store_text(3, versions));
  fs::remove(folder / "script.json");
  // The delete is written before the script is needed for the answer, so the caller gets an error
  // although s1 is already gone. A second try would find no s1.
  EXPECT_EQ(remove("s1"), error(R"({"code":"project.fileMissing","params":{"file":"script.json"}})"));
  EXPECT_EQ(read_text(file()), store_text(3, {versions[1]}));
}

TEST_F(MixSnapshots, DamagedFilesAreRefusedAndLeftAlone) {
  // Only the start of the error: every case adds its detail and closes the braces. The path goes
  // through dump() so that characters such as backslashes are escaped as JSON needs.
  const std::string corrupt =
      R"({"code":"file.corrupt","params":{"file":)" + Json(file().string()).dump() + R"(,"detail":)";
  const std::string good = store_text(2, {stored("s1", page_mix({}))});
  // The text ends with a line feed, so an x added after it stands on the line after the last
  // counted one, in column 1.
  const auto last_line = std::count(good.begin(), good.end(), '\n') + 1;
  Json extra_in_snap = parse(good);
  extra_in_snap["list"][0]["note"] = "x";
  Json bad_mix = parse(good);
  bad_mix["list"][0]["mix"]["layout"] = "quad";
  // A role given twice inside a mix keeps the later strip, as in mix.json.
  std::string twice_in_mix = good;
  const std::string roles = "\"roles\": {}";
  // Edited as text, because a parsed object holds each key once and couldn't carry R1 twice.
  twice_in_mix.replace(twice_in_mix.find(roles), roles.size(),
                       R"("roles": {"R1": {"db": 1, "mute": false, "pan": 0}, "R1": {"db": 2, "mute": false, "pan": 0}})");
  struct Case {
    const char* name;
    std::string text;
    std::string reply;  // empty: read as a store
  };
  // An unknown version has an error of its own, while the other refusals count as a corrupt file
  // and carry the parser's detail. Positions are part of that detail: in the repeated key case,
  // column 22 is the closing quote of the second "next".
  const std::vector<Case> cases = {
      {"version 2", R"({"v":2,"next":1,"list":[]})",
       R"({"code":"project.fileInvalid","params":{"file":"mix-snapshots.json","detail":"unknown version 2"}})"},
      {"empty", "", corrupt + R"("EOF while parsing a value at line 1 column 0"}})"},
      {"blank", " \n", corrupt + R"("EOF while parsing a value at line 2 column 0"}})"},
      {"extra key", R"({"v":1,"next":1,"list":[],"x":0})",
       corrupt + R"("unknown field `x`, expected one of `v`, `next`, `list`"}})"},
      {"extra key in a version", compact(extra_in_snap),
       corrupt + R"("unknown field `note`, expected one of `id`, `name`, `at`, `mix`"}})"},
      {"bad mix", compact(bad_mix),
       corrupt + R"("unknown variant `quad`, expected `mono` or `stereo`"}})"},
      {"repeated key", R"({"v":1,"next":1,"next":2,"list":[]})",
       corrupt + R"("duplicate field `next` at line 1 column 22"}})"},
      {"negative next", R"({"v":1,"next":-1,"list":[]})",
       corrupt + R"("invalid value: integer `-1`, expected u64"}})"},
      {"trailing text", good + "x",
       corrupt + R"("trailing characters at line )" + std::to_string(last_line) + R"( column 1"}})"},
      {"keys in any order", R"({"list":[],"next":7,"v":1})", ""},
      {"a role twice in a mix", twice_in_mix, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_text(file(), c.text);
    if (c.reply.empty()) {
      EXPECT_TRUE(list().contains("ok"));
      continue;
    }
    EXPECT_EQ(list(), error(c.reply));
    EXPECT_EQ(save("x", page_mix({})), error(c.reply));
    EXPECT_EQ(remove("s1"), error(c.reply));
    // Neither the save nor the delete may replace a file they can't read, or the versions still in
    // it would be lost.
    EXPECT_EQ(read_text(file()), c.text);
  }
  write_text(file(), twice_in_mix);
  EXPECT_EQ(list()["ok"][0]["mix"]["roles"]["R1"]["db"], 2.0);
}

TEST_F(MixSnapshots, ParallelSavesGiveDistinctIdsAndAWholeFile) {
  constexpr std::size_t kSaves = 12;
  std::mutex mutex;
  std::condition_variable settled;
  std::vector<Json> replies;
  // All saves are started without waiting for one another. The callbacks use the locals above by
  // reference, so the test must stay in this function until the last reply has arrived.
  for (std::size_t i = 0; i < kSaves; ++i) {
    harness.start(testing::ShellCall{"save_mix_snapshot",
                                     Json{{"id", "film"}, {"name", "p" + std::to_string(i)},
                                          {"mix", page_mix({"R1"})}}},
                  [&](Reply reply) {
                    std::lock_guard lock(mutex);
                    replies.push_back(reply_json(reply));
                    settled.notify_all();
                  });
  }
  std::unique_lock lock(mutex);
  // The condition is tested before the first sleep, so replies that came in before this line are
  // not missed.
  settled.wait(lock, [&] { return replies.size() == kSaves; });
  std::set<std::string> first_ids;
  for (const Json& reply : replies) {
    ASSERT_TRUE(reply.contains("ok")) << reply.dump();
    // The front id is the one this save was given. If another save could slip in between the write
    // and the making of the answer, two replies might start with the same id and the set would
    // come out smaller than 12.
    first_ids.insert(ids(reply).front());
  }
  std::set<std::string> expected;
  for (std::size_t i = 1; i <= kSaves; ++i) expected.insert("s" + std::to_string(i));
  EXPECT_EQ(first_ids, expected);
  const Json store = parse(read_text(file()).value());
  // Twelve saves from a counter starting at 1 leave it at 13. A write based on an outdated copy of
  // the file would leave a lower number or drop a name from the list.
  EXPECT_EQ(store["next"], kSaves + 1);
  std::set<std::string> names;
  for (const Json& snap : store["list"]) names.insert(snap["name"].get<std::string>());
  EXPECT_EQ(names.size(), kSaves);
}

// Other processes (the headless tool, a second studio) save into the same file: no answer
// ok is lost to another process's write.
TEST_F(MixSnapshots, SavesOfEightProcessesAtOnceAreAllListed) {
  const Json mix = page_mix({"R1"});
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    // Each round begins without a file, so the processes also compete to create it, and the
    // numbers start again at 1.
    fs::remove(file());
    // An ordinary mutex works only inside its own process, so it can't keep these saves apart. The
    // command's function is called directly, and each process hands back its outcome as a string.
    const std::vector<std::string> answers = testing::forked_runs(8, [&](int i) {
      auto saved = save_mix_snapshot(*studio, "film", "p" + std::to_string(i), mix);
      return saved ? std::string("ok") : error_text(saved.error());
    });
    // Checked before the loop below, which reads answers by index.
    ASSERT_EQ(answers.size(), 8u);
    const Json listing = list();
    std::set<std::string> listed;
    for (const Json& snap : listing.at("ok")) listed.insert(snap.at("name").get<std::string>());
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(answers[i], "ok");
      EXPECT_TRUE(listed.contains("p" + std::to_string(i))) << "p" << i << " answered ok but is not listed";
    }
    // Eight saves from 1 leave the counter at 9, so no two processes were given the same number.
    EXPECT_EQ(parse(read_text(file()).value())["next"], 9);
  }
}

}  // namespace
}  // namespace dubdesk
