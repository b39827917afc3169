// The package's room tone adopted by the import: the dated file, the project's own room
// tone when it has none, the roles pointed at it, and what a refused room tone or a busy
// project leaves.
#include <gtest/gtest.h>

#include <regex>

#include "exchange/import/import_fixture.hpp"
#include "exchange/import/room_tone_adoption.hpp"
#include "project/project_claim.hpp"

namespace dubdesk::exchange_test {
namespace {

// Checks how a package's room tone is named, which roles it goes to and when an import writes it.
// The first two tests call the pure helpers; the others work on a real project, where the fixture
// inspects a package for a token, imports two picks under it with the room tone asked for, and
// then compares the project folder and session.json with what was expected. The last test skips
// the import and calls the adoption directly, so that it can hold the project's claim and supply
// the clock.
TEST(RoomToneName, TheAuthorsAsciiLettersAndDigitsAndTheStamp) {
  const std::string stamp = "2024-05-01T12:34:56Z";
  const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
      {"Booth B-2", "room-tone-from-BoothB2-20240501T123456Z.wav"},
      {std::nullopt, "room-tone-from-20240501T123456Z.wav"},
      {"Голос West 2", "room-tone-from-West2-20240501T123456Z.wav"},
      {"Голос", "room-tone-from-20240501T123456Z.wav"},
      {std::string(30, 'a'), "room-tone-from-" + std::string(24, 'a') + "-20240501T123456Z.wav"},
  };
  for (const auto& [author, name] : cases) EXPECT_EQ(room_tone_file_name(author, stamp), name);
}

TEST(RoomToneRoles, ThePackagesRolesAndThePickedLinesRolesTheScriptKnows) {
  Json script = parse(R"({"roles": [{"id": "A"}, {"id": "B"}, {"id": "C"}, 7, {"id": 3}],
    "lines": [{"id": "L1", "roleId": "C"}, {"id": "L2"}, {"id": "L3", "roleId": "Z"}]})");
  // The map points into `script`, so the document must stay alive and unmoved for as long as
  // `lines` is used.
  std::map<std::string, const Json*> lines;
  for (const Json& line : script["lines"]) lines[line["id"]] = &line;
  const std::vector<ManifestRole> roles = {{"B", "Boris", std::nullopt, false}, {"A", "Anna", std::nullopt, true},
                                           {"Q", "Unknown", std::nullopt, false}};
  const std::vector<Pick> picked = {{0, "L1"}, {1, "L2"}, {2, "L3"}, {3, "L9"}};
  // B comes from the package's roles and C from picked line L1. A is left out for its set flag, Q
  // and Z are not ids of the script, L2 has no role and L9 is not in the map.
  EXPECT_EQ(room_tone_roles(roles, script_role_ids(script), picked, lines), (std::set<std::string>{"B", "C"}));
  EXPECT_TRUE(room_tone_roles({{"A", "Anna", std::nullopt, true}}, script_role_ids(script), {{1, "L2"}}, lines).empty());
}

struct RoomToneImport : ::testing::Test, ReturnedImport {
  // Each call inspects the package again, so every import runs under a fresh token.
  Json import_tone(const fs::path& pick) {
    const std::uint64_t token = importer.inspect(pick, false);
    return importer.import(token, picks({{0, "L1"}, {1, "L2"}}), {{"roomTone", true}});
  }
  fs::path project() const { return importer.studio.project(); }
  std::vector<std::string> dated() const {
    std::vector<std::string> out;
    for (const std::string& name : names_in(project())) {
      if (name.starts_with("room-tone-from")) out.push_back(name);
    }
    return out;
  }
};

TEST_F(RoomToneImport, AdoptedWhenTheProjectHasNoneKeptWhenItHas) {
  Json session = importer.session();
  // B already has a tone and must be repointed; D is no role of this import and must keep its
  // file.
  session["tones"] = parse(R"({"B": "room-tone-old.wav", "D": "room-tone-d.wav"})");
  importer.studio.write("session.json", session.dump());
  Json reply = import_tone(package);
  ASSERT_TRUE(reply.contains("ok")) << compact(reply);
  EXPECT_EQ(reply["ok"]["roomTone"], "adopted");
  const std::string tone = member("room-tone.wav");
  EXPECT_EQ(read_bytes(project() / "room-tone.wav"), tone);
  ASSERT_EQ(dated().size(), 1u);
  const std::string name = dated()[0];
  // The stamp depends on when the test runs, so only its shape can be checked.
  EXPECT_TRUE(std::regex_match(name, std::regex("room-tone-from-Ivan-[0-9]{8}T[0-9]{6}Z\\.wav"))) << name;
  EXPECT_EQ(read_bytes(project() / name), tone);
  // B keeps its place, A (the package's role and L1's) is added after the others.
  Json tones = importer.session()["tones"];
  // The compact text is compared, so the order of the keys counts as well as their values.
  EXPECT_EQ(compact(tones), R"({"B":")" + name + R"(","D":"room-tone-d.wav","A":")" + name + R"("})");
  EXPECT_EQ(importer.session()["takes"].size(), 2u);

  // With a room-tone.wav in place, the second import must leave its bytes alone; its two picks are
  // skipped because the first import already brought those takes in.
  std::ofstream(project() / "room-tone.wav", std::ios::trunc) << "own";
  Json again = import_tone(package);
  ASSERT_TRUE(again.contains("ok")) << compact(again);
  EXPECT_EQ(again["ok"]["roomTone"], "kept");
  EXPECT_EQ(again["ok"]["skipped"], 2);
  EXPECT_EQ(read_bytes(project() / "room-tone.wav"), "own");
}

TEST_F(RoomToneImport, NoToneAskedOrCarriedGivesNull) {
  Json manifest = this->manifest();
  // Three ways to end without a tone: the member is left out of the archive, the manifest says
  // there is none, or the import is not asked for it.
  const fs::path absent = repack("absent.dubdesk", manifest, {}, {"room-tone.wav"});
  EXPECT_EQ(import_tone(absent)["ok"]["roomTone"], nullptr);
  manifest["roomTone"] = false;
  EXPECT_EQ(import_tone(repack("none.dubdesk", manifest))["ok"]["roomTone"], nullptr);
  const std::uint64_t token = importer.inspect(package, false);
  EXPECT_EQ(importer.import(token, picks({{0, "L1"}}))["ok"]["roomTone"], nullptr);
  EXPECT_TRUE(dated().empty());
  EXPECT_FALSE(fs::exists(project() / "room-tone.wav"));
}

TEST_F(RoomToneImport, AStereoRoomToneFailsAfterTheTakesAreCommitted) {
  std::string stereo = member("room-tone.wav");
  // In a WAV whose fmt chunk comes first, byte 22 is the low byte of the channel count.
  stereo[22] = 2;
  Json reply = import_tone(repack("stereo.dubdesk", manifest(), {{"room-tone.wav", stereo}}));
  EXPECT_EQ(reply["err"]["code"], "wav.corrupt") << compact(reply);
  // The error reply does not undo the takes: both stay in the session and on disk, and only the
  // tone's files are absent.
  EXPECT_EQ(importer.session()["takes"].size(), 2u);
  EXPECT_EQ(names_in(importer.takes()).size(), 2u);
  EXPECT_TRUE(dated().empty());
  EXPECT_FALSE(fs::exists(project() / "room-tone.wav"));
}

TEST_F(RoomToneImport, ABusyProjectIsWaitedForFiveSecondsOnItsClock) {
  // The claim lives until the end of the test, so the adoption below can never get the project.
  auto claim = claim_project(*importer.studio.studio, "night-train");
  ASSERT_TRUE(claim.has_value());
  auto now = std::chrono::steady_clock::now();
  int looks = 0;
  // Every look moves the clock one second. If the first look at 1 s starts the wait, five seconds
  // are over at the sixth look, so a bound of 8 leaves a little slack.
  const SteadyNow clock = [&] {
    ++looks;
    return now += std::chrono::milliseconds(1000);
  };
  auto adopted = adopt_room_tone(*importer.studio.studio, "night-train", project(), member("room-tone.wav"), "Ivan",
                                 {"A"}, clock);
  ASSERT_FALSE(adopted.has_value());
  EXPECT_EQ(adopted.error().code, ErrorCode::ProjectBusy);
  EXPECT_LE(looks, 8);
  EXPECT_TRUE(dated().empty());
}

}  // namespace
}  // namespace dubdesk::exchange_test
