// Importing a returned takes package through exchange_import, as the web application calls
// it after an inspection: what the takes become, what a repeat, a failure and a refusal
// leave behind, and which tokens are stale.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "exchange/import/import_fixture.hpp"
#include "support/raw_zip.hpp"

namespace dubdesk::exchange_test {
namespace {

// Imports returned packages: each test inspects a package, imports picks under the token it got,
// and checks the reply, session.json and the takes folder. The fixture occupies take numbers in
// three places, the takes folder, its trash and the session, and gives the script two revisions.
// Packages that differ from the actor's return are built from a changed manifest, by repack or as
// a raw zip. An import is tied to the package file as it was inspected, so a crafted package must
// be complete before inspect is called.
struct PackageImport : ::testing::Test, ReturnedImport {
  PackageImport() {
    Json script = studio_script();
    script["revisions"] = parse(R"([{"rev": 1}, {"rev": 2}])");
    a.studio.write("script.json", script.dump());
    fs::create_directories(importer.takes() / "trash");
    // One letter is no WAV, but for numbering it is the file's name that counts.
    std::ofstream(importer.takes() / "L1-t1.wav") << "x";
    std::ofstream(importer.takes() / "trash" / "L1-t2.wav") << "x";
    a.studio.write("session.json", R"({"lines": {}, "takes": {"L1-t1.wav": {}, "L2-t1.wav": {}}})");
  }
};

TEST_F(PackageImport, TakesAreNumberedAroundTheProjectsAndCarryTheImportsMetadata) {
  Json manifest = this->manifest();
  // Both names refer into manifest, so the edits below end up in the crafted package, and early
  // still holds the values sent when the stored take is compared with it.
  Json& early = manifest["takes"][0]["meta"];
  Json& late = manifest["takes"][1]["meta"];
  early["rev"] = 2;  // the script's revision: kept
  const Json position = parse(R"({"filmStart": 1.5, "measured": 1.25, "nudge": 0.1, "clock": "picture",
                                  "preroll": 2, "textKey": "0123456789abcdef"})");
  for (const auto& [key, value] : position.items()) early[key] = value;
  late["rev"] = 3;  // past it: dropped
  late.erase("created");
  const fs::path crafted = repack("crafted.dubdesk", manifest);
  const std::uint64_t token = importer.inspect(crafted, false);

  Json reply = importer.import(token, picks({{0, "L1"}, {1, "L2"}}));
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  Json& ok = reply["ok"];
  // The members are collected in the order of the reply, so the comparison fixes their order as
  // well as their names.
  std::vector<std::string> keys;
  for (const auto& [key, value] : ok.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"batch", "added", "skipped", "failed", "roomTone"}));
  const std::string batch = ok["batch"];
  // An 'x' and twelve lowercase hex digits make 13 characters. The search below starts at 1 to
  // pass over the 'x', which is no hex digit.
  EXPECT_EQ(batch.size(), 13u);
  EXPECT_EQ(batch[0], 'x');
  EXPECT_EQ(batch.find_first_not_of("0123456789abcdef", 1), std::string::npos);
  EXPECT_EQ(ok["skipped"], 0);
  EXPECT_EQ(ok["failed"], Json::array());
  EXPECT_EQ(ok["roomTone"], nullptr);
  ASSERT_EQ(ok["added"].size(), 2u);
  EXPECT_EQ(ok["added"][0]["file"], "L1-t3.wav");  // 1 on disk, 2 in the trash
  EXPECT_EQ(ok["added"][1]["file"], "L2-t2.wav");  // 1 in the session
  EXPECT_EQ(ok["added"][0]["line"], "L1");
  EXPECT_EQ(ok["added"][0]["chosen"], true);
  EXPECT_EQ(ok["added"][0]["seconds"], 0.1);

  Json session = importer.session();
  Json original = this->manifest();
  for (std::size_t i = 0; i < 2; ++i) {
    const std::string file = ok["added"][i]["file"];
    Json& stored = session["takes"][file];
    // The reply must show the entry just as the session holds it, so the caller need not read the
    // session again.
    EXPECT_EQ(ok["added"][i]["meta"], stored);
    // The take gets a new name but its bytes are those of the member, unconverted.
    EXPECT_EQ(read_bytes(importer.takes() / file), member("takes/" + original["takes"][i]["file"].get<std::string>()));
    EXPECT_EQ(stored["digest"], sha1_of(importer.takes() / file));
    EXPECT_EQ(stored["rate"], 48000);
    EXPECT_TRUE(stored["qc"].is_object());
    EXPECT_EQ(stored["author"], "Ivan");  // the manifest's, not the take's "me"
    EXPECT_EQ(stored["batch"], batch);
    // The capture has to be carried over unchanged: it is how the repeated import further down
    // recognises both takes and skips them.
    EXPECT_EQ(stored["capture"], original["takes"][i]["meta"]["capture"]);
    EXPECT_EQ(stored["note"], "warm");
    EXPECT_EQ(probe_audio(importer.takes() / file)["channels"], 1);
  }
  Json& first = session["takes"]["L1-t3.wav"];
  EXPECT_EQ(first["rev"], 2);
  EXPECT_EQ(first["created"], original["takes"][0]["meta"]["created"]);
  // The package belongs to this project, so its film position still applies. For a foreign package
  // the next test expects the first four of these to go.
  for (const char* kept : {"filmStart", "measured", "nudge", "clock", "preroll", "textKey"}) {
    EXPECT_EQ(first[kept], early[kept]) << kept;
  }
  Json& second = session["takes"]["L2-t2.wav"];
  EXPECT_FALSE(second.contains("rev"));
  ASSERT_TRUE(second.contains("created"));
  // The manifest's "created" was erased, so the import filled in a time of its own.
  EXPECT_EQ(second["created"].get<std::string>().size(), 20u);
  // Two takes are imported, yet "done" goes from 0 to 1, so it is not a count of takes.
  EXPECT_EQ(importer.import_events(),
            (std::vector<Json>{parse(R"({"project": "night-train", "kind": "import", "stage": "takes", "done": 0})"),
                               parse(R"({"project": "night-train", "kind": "import", "stage": "takes", "done": 1})")}));
  EXPECT_EQ(names_in(importer.takes()), (std::set<std::string>{"L1-t1.wav", "L1-t3.wav", "L2-t2.wav", "trash"}));

  // The same token again: both captures are there, nothing is written.
  const std::string before = importer.session_bytes();
  Json again = importer.import(token, picks({{0, "L1"}, {1, "L2"}}));
  ASSERT_TRUE(again.contains("ok")) << compact(again);
  // A repeat is a success with nothing added, not an error.
  EXPECT_EQ(again["ok"]["added"], Json::array());
  EXPECT_EQ(again["ok"]["skipped"], 2);
  EXPECT_EQ(importer.session_bytes(), before);
  EXPECT_EQ(names_in(importer.takes()), (std::set<std::string>{"L1-t1.wav", "L1-t3.wav", "L2-t2.wav", "trash"}));
}

TEST_F(PackageImport, AnotherProjectsPackageNeedsForceAndLosesItsFilmPosition) {
  Json manifest = this->manifest();
  // "measured" is null here, and the key itself must still disappear and not stay behind as null.
  const Json position = parse(R"({"filmStart": 1.5, "measured": null, "nudge": 0.1, "clock": "leader", "preroll": 2})");
  for (const auto& [key, value] : position.items()) manifest["takes"][0]["meta"][key] = value;
  const fs::path crafted = repack("crafted.dubdesk", manifest);
  Json record = parse(read_bytes(importer.studio.project() / "project.json"));
  // Changing the studio's own uid makes the package a foreign one, while the package still names
  // the project it came from.
  record["uid"] = "ffffffffffffffffffff";
  importer.studio.write("project.json", record.dump());
  const std::uint64_t token = importer.inspect(crafted, false);
  const std::string before = importer.session_bytes();

  Json refused = importer.import(token, picks({{0, "L1"}}));
  // The title comes from the package's manifest, so the message can say whose takes these are.
  EXPECT_EQ(refused["err"], (Json{{"code", "exchange.otherProject"},
                                  {"params", {{"title", manifest["source"]["title"]}}}}));
  EXPECT_EQ(importer.session_bytes(), before);

  // The refusal left the token valid, so the same inspection can be imported with "force".
  Json forced = importer.import(token, picks({{0, "L1"}}), {{"force", true}});
  ASSERT_TRUE(forced.contains("ok")) << compact(forced);
  Json& meta = forced["ok"]["added"][0]["meta"];
  for (const char* dropped : {"filmStart", "measured", "nudge", "clock"}) EXPECT_FALSE(meta.contains(dropped)) << dropped;
  EXPECT_EQ(meta["preroll"], 2);
  EXPECT_EQ(meta["note"], "warm");
  EXPECT_EQ(meta["capture"], manifest["takes"][0]["meta"]["capture"]);
  EXPECT_EQ(meta["textKey"], manifest["takes"][0]["meta"]["textKey"]);
}

// A failure of any pick of a package keeps none of them.
TEST_F(PackageImport, AStereoTakeOrAMissingMemberFailsTheWholeImport) {
  Json manifest = this->manifest();
  const std::string second = manifest["takes"][1]["file"];
  std::string stereo = member("takes/" + second);
  // Byte 22 is the low byte of the channel count. The header now claims two channels while the
  // samples are untouched.
  stereo[22] = 2;  // channels
  struct Case {
    const char* name;
    fs::path package;
    Json error;
  };
  // In both cases the second take is the bad one. The first is sound and could be stored by
  // itself, so the checks below show that it is withdrawn too.
  const std::vector<Case> cases = {
      {"stereo", repack("stereo.dubdesk", manifest, {{"takes/" + second, stereo}}),
       parse(R"({"code": "wav.corrupt", "params": {"detail": "needs PCM, mono, 16 or 24 bit, 8-192 kHz"}})")},
      {"missing", repack("missing.dubdesk", manifest, {}, {"takes/" + second}),
       Json{{"code", "exchange.corrupt"}, {"params", {{"detail", "no takes/" + second}}}}},
  };
  for (const Case& c : cases) {
    // inspect expects "ok", so neither problem is reported at inspection; both come to light at
    // the import.
    const std::uint64_t token = importer.inspect(c.package, false);
    const std::string before = importer.session_bytes();
    const auto files = names_in(importer.takes());
    EXPECT_EQ(importer.import(token, picks({{0, "L1"}, {1, "L2"}}))["err"], c.error) << c.name;
    EXPECT_EQ(importer.session_bytes(), before) << c.name;
    EXPECT_EQ(names_in(importer.takes()), files) << c.name;  // no take, no ".incoming"
  }
}

TEST_F(PackageImport, PickRefusalsWriteNothingNotEvenTheTakesFolder) {
  // The fixture created this folder. With it gone, a refusal that came after the folder was made
  // would show.
  fs::remove_all(importer.takes());
  const std::uint64_t token = importer.inspect(package, false);
  const std::string before = importer.session_bytes();
  Json many = Json::array();
  // Each pick names a different item, so the rule against picking an item twice cannot be what
  // refuses the list.
  for (int i = 0; i < 4001; ++i) many.push_back({{"item", i}, {"line", "L1"}});
  Json most = many;
  // Drops the last of the 4001, leaving items 0 to 3999.
  most.erase(most.size() - 1);
  struct Case {
    const char* name;
    Json picks;
    std::string detail;
  };
  // Item 3 is not in this package of two takes, yet the complaint is about the pick itself. The
  // picks are therefore checked for duplicates and unknown lines before any take is looked up.
  const std::vector<Case> cases = {
      {"none", Json::array(), "nothing to import"},
      {"4001", many, "nothing to import"},
      {"an item twice", picks({{3, "L1"}, {3, "L2"}}), "pick 3 to line L2"},
      {"a line the script lacks", picks({{0, "L1"}, {1, "L99"}}), "pick 1 to line L99"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(importer.import(token, c.picks)["err"],
              (Json{{"code", "request.invalid"}, {"params", {{"detail", c.detail}}}}))
        << c.name;
    EXPECT_FALSE(fs::exists(importer.takes())) << c.name;
    EXPECT_EQ(importer.session_bytes(), before) << c.name;
  }
  // 4000 picks pass the count; the package has two takes.
  EXPECT_EQ(importer.import(token, most)["err"],
            parse(R"({"code": "request.invalid", "params": {"detail": "no such take"}})"));
  EXPECT_EQ(importer.session_bytes(), before);
}

TEST_F(PackageImport, UnknownForeignPushedOutAndChangedSourcesAreStale) {
  Json stale = parse(R"({"code": "exchange.stale"})");
  const std::uint64_t token = importer.inspect(package, false);
  // Tokens are handed out in sequence, so token + 1 has not been issued yet.
  EXPECT_EQ(importer.import(token + 1, picks({{0, "L1"}}))["err"], stale);
  // A token holds for the project it was inspected for and not for another id.
  EXPECT_EQ(importer.import(token, picks({{0, "L1"}}), Json::object(), "other-project")["err"], stale);
  // Four later inspections are enough to push the first one out.
  for (int i = 0; i < 4; ++i) importer.inspect(package, false);
  EXPECT_EQ(importer.import(token, picks({{0, "L1"}}))["err"], stale);
  // All three refusals came before a job began, so there are no events, unlike the refusal below.
  EXPECT_TRUE(importer.import_events().empty());

  // A package replaced at the inspected path since is not the package whose items were shown.
  const std::uint64_t latest = token + 4;
  const std::string before = importer.session_bytes();
  // The new file has the same manifest and the same takes, but having been written again is enough
  // to make the token stale.
  repack("takes.dubdesk", manifest());
  EXPECT_EQ(importer.import(latest, picks({{0, "L1"}}))["err"], stale);
  EXPECT_EQ(importer.session_bytes(), before);
  // Found once the token was accepted: the job's two events went out all the same.
  std::vector<Json> events = importer.import_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["done"], 0);
  EXPECT_EQ(events[1]["done"], 1);
}

// The reader counts what a member yields, whatever its header declares.
TEST_F(PackageImport, AMemberInflatingPastItsHeaderStopsAtTheTakeCap) {
  Json manifest = this->manifest();
  // The raw zip below holds a single take, so the manifest may list no other.
  manifest["takes"] = Json::array({manifest["takes"][0]});
  const std::string file = manifest["takes"][0]["file"];
  std::string bomb = member("takes/" + file);
  // 129 << 20 is 135266304 zero bytes after the real take, which takes it past the cap of
  // 134217728.
  bomb.resize(bomb.size() + (129u << 20), '\0');
  testing::RawMember take{"takes/" + file, bomb};
  // With 1000 declared, a check of the header would let the member pass. The excess shows once the
  // bytes that come out are counted.
  take.declared_size = 1000;
  const fs::path crafted = a.out() / "bomb.dubdesk";
  std::ofstream(crafted, std::ios::binary) << testing::raw_zip({{"exchange.json", pretty(manifest)}, take});
  // The package is on disk by now, so the large string can go before the import needs memory.
  // clear alone would normally keep the capacity.
  bomb.clear();
  bomb.shrink_to_fit();
  const std::uint64_t token = importer.inspect(crafted, false);
  // An oversized member is reported as a corrupt package, not as take.tooBig, which is what an
  // oversized file in a folder gets.
  EXPECT_EQ(importer.import(token, picks({{0, "L1"}}))["err"],
            (Json{{"code", "exchange.corrupt"}, {"params", {{"detail", "takes/" + file + " is too big"}}}}));
  // These are the names the fixture put there, so nothing unpacked so far was left behind.
  EXPECT_EQ(names_in(importer.takes()), (std::set<std::string>{"L1-t1.wav", "trash"}));
}

}  // namespace
}  // namespace dubdesk::exchange_test
