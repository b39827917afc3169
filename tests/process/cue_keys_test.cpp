// The keys that tell fresh processed cues from stale ones, as the project bundle builds
// them for every line with a chosen take.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "core/digest.hpp"
#include "core/file_stamp.hpp"
#include "process/cue_keys.hpp"
#include "process/room_tone_files.hpp"
#include "session/project_bundle.hpp"
#include "session/session_fixture.hpp"

namespace dubdesk {
namespace {

using namespace session_test;

// Sets the file's modification time to the given seconds and nanoseconds.
void set_mtime(const fs::path& file, long seconds, long nanos) {
  const struct timespec times[2] = {{seconds, nanos}, {seconds, nanos}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

class SessionCueKeys : public ::testing::Test {
 protected:
  SessionCueKeys() {
    write_text(dir / "takes" / "L1-t1.wav", "abc");
    set_mtime(dir / "takes" / "L1-t1.wav", 1700000000, 5);
  }

  std::unordered_map<std::string, std::string> keys(const Json& session) {
    return cue_input_keys(dir.path(), script, session, film);
  }

  TempDir dir;
  Json script = parse(R"({"fps":30,"lines":[{"id":"L1","roleId":"R1","window":[10,20]},
                          {"id":"L2"},{"id":5},{"text":"no id"}]})");
  Json film = parse(R"({"fps":25})");
  Json session = parse(R"({"lines":{"L1":{"star":"L1-t1.wav"},"L2":{}},
      "takes":{"L1-t1.wav":{"filmStart":12.0,"clock":"picture"}},
      "refs":{"R1":"L1-t2.wav"},"fx":{"v":3,"tone":50}})");
};

TEST_F(SessionCueKeys, KeyIsTheDigestOfTheTakeText) {
  const std::string recipe = recipe_key(migrate_recipe(session["fx"]));
  const std::string text =
      "vo-process v5|L1-t1.wav|3:1700000000000000005|12.0|\"picture\"|null|"
      "null|" +
      recipe + "|Some(\"L1-t2.wav\"):1|[10,20]|null|25|-";
  const auto found = keys(session);
  ASSERT_EQ(found.size(), 1U);  // L2 has no chosen take; the other lines have no text id
  EXPECT_EQ(found.at("L1"), sha1_hex(text));

  // Without tone matching the reference does not count; a take without metadata writes
  // null for its fields; a role's own room tone is stamped with its name.
  Json plain = session;
  plain["fx"] = parse(R"({"v":3})");
  plain["takes"] = Json::object();
  plain["tones"] = {{"R1", "room-tone-r.wav"}};
  write_text(dir / "room-tone-r.wav", "12345");
  set_mtime(dir / "room-tone-r.wav", 1, 0);
  const std::string plain_text =
      "vo-process v5|L1-t1.wav|3:1700000000000000005|null|null|null|null|" +
      recipe_key(migrate_recipe(plain["fx"])) +
      "|None:1|[10,20]|null|25|room-tone-r.wav:5:1000000000";
  EXPECT_EQ(keys(plain).at("L1"), sha1_hex(plain_text));
}

TEST_F(SessionCueKeys, KeyFollowsTheFilesItStamps) {
  const std::string before = keys(session).at("L1");
  write_text(dir / "room-tone.wav", "tone");
  const std::string with_tone = keys(session).at("L1");
  EXPECT_NE(with_tone, before);
  set_mtime(dir / "takes" / "L1-t1.wav", 1700000000, 6);
  EXPECT_NE(keys(session).at("L1"), with_tone);
  EXPECT_EQ(file_stamp(dir / "takes" / "missing.wav"), "-");
  EXPECT_EQ(file_stamp(dir / "takes" / "L1-t1.wav"), "3:1700000000000000006");
  // Another role's chain does not move the key; the line's own role's chain does.
  Json other = session;
  other["roleFx"] = {{"R9", parse(R"({"v":3,"gate":1})")}};
  const std::string now = keys(session).at("L1");
  EXPECT_EQ(keys(other).at("L1"), now);
  other["roleFx"]["R1"] = parse(R"({"v":3,"gate":1})");
  EXPECT_NE(keys(other).at("L1"), now);
}

// Names from the session are take file names before they are joined to the takes folder: a
// chosen take or reference that is not one stamps as missing or is no reference.
TEST_F(SessionCueKeys, NamesThatAreNoTakeNamesAreNotJoined) {
  write_text(dir / "secret.wav", "abcdef");
  Json bad = session;
  bad["lines"]["L1"]["star"] = "../secret.wav";
  bad["takes"] = Json::object();
  bad["refs"]["R1"] = "../secret.wav";
  const std::string text = "vo-process v5|../secret.wav|-|null|null|null|null|" +
                           recipe_key(migrate_recipe(bad["fx"])) + "|None:1|[10,20]|null|25|-";
  EXPECT_EQ(keys(bad).at("L1"), sha1_hex(text));
  EXPECT_EQ(take_tone_refs(bad, parse(R"({"roleId":"R1"})"), "L1-t1.wav"), std::nullopt);
  EXPECT_EQ(take_tone_refs(session, parse(R"({"roleId":"R1"})"), "L1-t1.wav"), "L1-t2.wav");
  EXPECT_EQ(take_tone_refs(session, parse(R"({"roleId":"R1"})"), "L1-t2.wav"), std::nullopt);
  EXPECT_EQ(project_room_tone_key(dir.path()), "-");
}

TEST(SessionRoomTones, FileNamesAndTheFileOfARole) {
  struct Case {
    std::string name;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"room-tone-a.wav", true},
      {"room-tone-.wav", false},
      {"room-tone-" + std::string(80, 'x') + ".wav", true},
      {"room-tone-" + std::string(81, 'x') + ".wav", false},
      {"room-tone-a_b.wav", false},
      {"room-tone-a b.wav", false},
      {"Room-tone-a.wav", false},
      {"room-tone-a.WAV", false},
      {"room-tone-A-9.wav", true},
  };
  for (const auto& c : cases) EXPECT_EQ(room_tone_file_id(c.name).has_value(), c.valid) << c.name;

  TempDir dir;
  write_text(dir / "room-tone-a.wav", "");
  fs::create_directories(dir / "room-tone-d.wav");
  const Json session = parse(
      R"({"tones":{"A":"room-tone-a.wav","B":"room-tone-b.wav","D":"room-tone-d.wav","N":5,"":"room-tone-a.wav"}})");
  EXPECT_EQ(role_room_tone(dir.path(), session, "A"), dir / "room-tone-a.wav");
  for (const char* role : {"B", "D", "N", "", "Z"}) {
    EXPECT_EQ(role_room_tone(dir.path(), session, role), dir / "room-tone.wav") << role;
  }
}

}  // namespace
}  // namespace dubdesk
