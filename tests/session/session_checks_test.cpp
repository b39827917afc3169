// The session check against the script's lines and the files of the project folder.
#include "session/session_checks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "session_fixture.hpp"

namespace dubdesk {
namespace {

using namespace session_test;

// A project folder with the takes L1-t1.wav and L2-t1.wav, a folder named like a take
// (L1-t9.wav) and the room tone room-tone-a.wav.
class SessionChecks : public ::testing::Test {
 protected:
  // L1-t4.wav is left uncreated on purpose. The tests use that name for a take whose file is gone,
  // so adding it here would change what they prove.
  SessionChecks() {
    touch(dir / "takes" / "L1-t1.wav");
    touch(dir / "takes" / "L2-t1.wav");
    fs::create_directories(dir / "takes" / "L1-t9.wav");
    touch(dir / "room-tone-a.wav");
  }

  // The checked session as compact text, or the error record as compact text.
  std::string check(const Json& value, const std::unordered_set<std::string>& ids = {"L1", "L2"}) {
    // Reading and checking are separate stages. validate_session edits the session in place, so
    // the text returned at the end shows the same object after pruning.
    auto session = session_from_value(value);
    // The prefix matches no expected text in the tables, so a case that fails to read can't pass
    // as one the check refused.
    if (!session) return "unreadable: " + session.error().message;
    // Only the takes folder is passed, yet room tones are found one level up: room-tone-a.wav lies
    // in dir itself and is still kept.
    auto checked = validate_session(*session, ids, dir / "takes");
    if (!checked) return compact(serialize_app_error(checked.error()));
    return compact(session_to_value(*session));
  }
  std::string check(const std::string& text,
                    const std::unordered_set<std::string>& ids = {"L1", "L2"}) {
    return check(parse(text), ids);
  }

  // Built before the constructor body runs, and anew for each test, because gtest makes a fresh
  // fixture object per test.
  TempDir dir;
};

// Builds the whole expected record through the same serializer as check(), so the error code and
// parameters are compared along with the message.
std::string invalid(const std::string& detail) {
  return compact(serialize_app_error(error_invalid(detail)));
}

// An object with `count` members made by `entry` from their index.
template <class F>
Json object_of(std::size_t count, F&& entry) {
  // entry must give a different key for each index. A repeated key overwrites the earlier member,
  // and the object would then hold fewer than count members and miss the limit under test.
  Json object = Json::object();
  for (std::size_t i = 0; i < count; ++i) {
    auto [key, value] = entry(i);
    object[key] = value;
  }
  return object;
}

// Whole sessions are compared, so an unwanted change elsewhere in the session fails too. The lines
// and takes maps are written even when pruning leaves them empty.
TEST_F(SessionChecks, PrunesWhatTheScriptAndTheFolderNoLongerHold) {
  struct Case {
    std::string session;
    std::unordered_set<std::string> ids;
    std::string checked;
  };
  // In the fourth case the star names the folder L1-t9.wav and is cleared, while the approved take
  // L1-t1.wav is a real file and keeps its status. In the last case the reference to L2-t1.wav
  // survives although the script holds only L1, because the file exists. The empty role is
  // accepted for a reference, though not for a room tone.
  const std::vector<Case> cases = {
      {R"({"lines":{"L1":{},"X":{"star":"X-t1.wav"}}})",
       {"L1"},
       R"({"lines":{"L1":{}},"takes":{}})"},
      {R"({"lines":{"L1":{"status":"todo"}}})", {}, R"({"lines":{},"takes":{}})"},
      // A chosen or approved take whose file is gone is cleared; a folder is no file.
      {R"({"lines":{"L1":{"star":"L1-t4.wav","status":"recorded"},"L2":{"star":"L2-t1.wav"}}})",
       {"L1", "L2"},
       R"({"lines":{"L1":{"status":"recorded"},"L2":{"star":"L2-t1.wav"}},"takes":{}})"},
      {R"({"lines":{"L1":{"star":"L1-t9.wav","status":"approved","approved":"L1-t1.wav"}}})",
       {"L1"},
       R"({"lines":{"L1":{"status":"approved","approved":"L1-t1.wav"}},"takes":{}})"},
      // Takes of lines the script lost, and takes whose files are gone, stay.
      {R"({"takes":{"X-t1.wav":{},"L1-t4.wav":{}}})",
       {"L1"},
       R"({"lines":{},"takes":{"L1-t4.wav":{},"X-t1.wav":{}}})"},
      // References and room tones whose files are gone disappear without a failure; a
      // reference's role is not compared with its take's line.
      {R"({"refs":{"":"L2-t1.wav","R1":"L1-t4.wav"},"tones":{"R1":"room-tone-a.wav","R2":"room-tone-b.wav"}})",
       {"L1"},
       R"({"lines":{},"takes":{},"refs":{"":"L2-t1.wav"},"tones":{"R1":"room-tone-a.wav"}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.session, c.ids), c.checked) << c.session;
}

TEST_F(SessionChecks, RefusesBrokenRulesWithTheirMessages) {
  struct Case {
    std::string session;
    std::string error;
  };
  // Names and rules are judged before missing files are cleared. L1-t4.wav doesn't exist, yet
  // approving it without the status is an error instead of a silent removal, and tone.wav is
  // refused for its name, not dropped as absent. Several values sit just past a bound: 7999 under
  // 8000, a note of 501 characters over 500. The preroll message prints -1 and 99 without a
  // decimal part, although the session writes the field as 3.0.
  const std::vector<Case> cases = {
      {R"({"lines":{"L1":{"approved":"L1-t1.wav","status":"review"}}})",
       invalid("L1: an approved take without the approved status")},
      {R"({"lines":{"L1":{"approved":"L1-t4.wav"}}})",
       invalid("L1: an approved take without the approved status")},
      {R"({"lines":{"L1":{"star":"L2-t1.wav"}}})",
       invalid("L1: take L2-t1.wav is of another line")},
      {R"({"lines":{"L1":{"star":"L1-t1.wav","approved":"cue.wav","status":"approved"}}})",
       invalid("L1: take cue.wav is of another line")},
      {R"({"preroll":60.5})", invalid("preroll: 60.5 outside 0..60")},
      {R"({"preroll":-1})", invalid("preroll: -1 outside 0..60")},
      {R"({"tones":{"R1":"tone.wav"}})", invalid("room tone of role R1: bad file tone.wav")},
      {R"({"tones":{"":"room-tone-a.wav"}})",
       invalid("room tone of role : bad file room-tone-a.wav")},
      {R"({"tones":{"R 1":"room-tone-a.wav"}})",
       invalid("room tone of role R 1: bad file room-tone-a.wav")},
      {R"({"refs":{"R1":"ref.wav"}})", invalid("reference of role R1: bad take ref.wav")},
      {R"({"refs":{")" + std::string(65, 'r') + R"(":"L1-t1.wav"}})",
       invalid("reference of role " + std::string(65, 'r') + ": bad take L1-t1.wav")},
      {R"({"takes":{"foo.wav":{}}})", invalid("foo.wav: not a take name")},
      {R"({"takes":{"L1-t1.wav":{"rate":7999}}})", invalid("rate: 7999 outside 8000..192000")},
      {R"({"takes":{"L1-t1.wav":{"parts":["L2-t1.wav"]}}})",
       invalid("comp part L2-t1.wav is not of line L1")},
      {R"({"takes":{"L1-t1.wav":{"note":")" + std::string(501, 'n') + R"("}}})",
       R"({"code":"take.noteTooLong","params":{"max":500}})"},
      {R"({"fx":5})", invalid("fx is not an object")},
      {R"({"roleFx":{"R1":[]}})", invalid("voice chain of role R1: not a chain")},
      {R"({"roleFx":{"":{}}})", invalid("voice chain of role : not a chain")},
      // The steps run in order: the line states first, the voice chains last.
      {R"({"lines":{"L1":{"star":"L2-t1.wav"}},"preroll":99})",
       invalid("L1: take L2-t1.wav is of another line")},
      {R"({"preroll":99,"tones":{"R1":"x.wav"},"fx":1})", invalid("preroll: 99 outside 0..60")},
      {R"({"refs":{"R1":"x.wav"},"takes":{"x.wav":{}}})",
       invalid("reference of role R1: bad take x.wav")},
  };
  for (const auto& c : cases) EXPECT_EQ(check(c.session), c.error) << c.session;
}

// Each table is tried at its limit and one entry above it, so moving a limit by one in either
// direction fails a case.
TEST_F(SessionChecks, LimitsOfTheTables) {
  // Names run from L1-t1.wav to L1-t20000.wav. Almost none of these files exist, which doesn't
  // matter because take records outlive their files.
  const auto takes = [](std::size_t count) {
    return Json{{"takes", object_of(count, [](std::size_t i) {
                   return std::pair{"L1-t" + std::to_string(i + 1) + ".wav", Json::object()};
                 })}};
  };
  // Every role gets the same value, so it must be one that passes on its own; otherwise another
  // error would hide the count. Capturing value by reference is fine because object_of finishes
  // before the lambda returns.
  const auto roles = [](const char* key, std::size_t count, const Json& value) {
    return Json{{key, object_of(count, [&value](std::size_t i) {
                   return std::pair{"R" + std::to_string(i), value};
                 })}};
  };
  struct Case {
    std::string name;
    Json session;
    std::string error;  // "" passes
  };
  const std::vector<Case> cases = {
      {"20000 takes", takes(20000), ""},
      {"20001 takes", takes(20001), invalid("too many takes")},
      {"1000 references", roles("refs", 1000, "L1-t1.wav"), ""},
      {"1001 references", roles("refs", 1001, "L1-t1.wav"), invalid("too many references")},
      {"1000 room tones", roles("tones", 1000, "room-tone-a.wav"), ""},
      {"1001 room tones", roles("tones", 1001, "room-tone-a.wav"), invalid("too many room tones")},
      {"1000 role chains", roles("roleFx", 1000, Json::object()), ""},
      {"1001 role chains", roles("roleFx", 1001, Json::object()), invalid("too many role chains")},
  };
  for (const auto& c : cases) {
    const std::string result = check(c.session);
    if (c.error.empty()) {
      // A passing session can hold 20000 entries, so only its start is compared. Error records
      // start with the code key, which keeps them from matching, and a failure prints at most 200
      // characters.
      EXPECT_EQ(result.rfind("{\"lines\"", 0), 0U) << c.name << ": " << result.substr(0, 200);
    } else {
      EXPECT_EQ(result, c.error) << c.name;
    }
  }
}

// One chain has no version and the other says 2, and both leave as 3. Values may be kept, filled
// in or reset on the way: pitch 2 and gate 45 stay, the missing gate becomes 0, and click 50
// becomes 0. The noise amounts end up different, 50 for fx and 40 for R1.
TEST_F(SessionChecks, VoiceChainsLeaveInTheCurrentRecipeVersion) {
  auto session = session_from_value(
      parse(R"({"fx":{"pitch":2},"roleFx":{"R1":{"v":2,"gate":45,"click":50}}})"));
  ASSERT_TRUE(session);
  // The id set can be empty because this session has no lines to prune. The chains are converted
  // inside session, so the expectations below read them from there.
  ASSERT_TRUE(validate_session(*session, {}, dir / "takes"));
  const Json& fx = *session->fx;
  EXPECT_EQ(fx["v"], 3);
  EXPECT_EQ(fx["noise"], parse(R"({"mode":"room","amount":50})"));
  EXPECT_EQ(fx["gate"], 0);
  EXPECT_EQ(fx["pitch"], 2);
  EXPECT_EQ(fx["formant"], 1.3);
  const Json& chain = session->role_fx.at("R1");
  EXPECT_EQ(chain["v"], 3);
  EXPECT_EQ(chain["gate"], 45);
  EXPECT_EQ(chain["click"], 0);
  EXPECT_EQ(chain["noise"]["amount"], 40);
}

}  // namespace
}  // namespace dubdesk
