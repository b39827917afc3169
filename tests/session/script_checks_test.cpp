/*
 * Runs validate_script over tables of small documents and compares the exact error of each, or an
 * empty text when the document passes. Builders at the top make valid lines, roles and log
 * entries, and a case changes or drops single members, so that one fault at a time is tested.
 * Several cases hold two faults on purpose and pin the order of the checks: size before roles,
 * roles before the revision log, the log before the lines, and each line whole before the next. A
 * change in that order changes which error is reported and fails those cases.
 */
#include "session/script_checks.hpp"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/writer.hpp"

namespace dubdesk {
namespace {

// A line that passes every check unless `changes` breaks it; a null value in `changes`
// is kept (null means absent), a member named in `drop` is removed.
Json line(const std::string& id, const Json& changes = Json::object(),
          const std::vector<std::string>& drop = {}) {
  // The inner {0, 10} becomes an array and the outer list an object, because JSON built from
  // braces is an object only when every element is a pair that starts with a text.
  Json value = {{"id", id}, {"text", "Hello"}, {"window", {0, 10}}};
  for (const auto& [key, member] : changes.items()) value[key] = member;
  // Dropping comes after changing, so a member named in both ends up absent.
  for (const auto& key : drop) value.erase(key);
  return value;
}

// A JSON array of the items. (A braced list of one JSON value would copy that value.)
Json list(std::initializer_list<Json> items) {
  Json array = Json::array();
  for (const Json& item : items) array.push_back(item);
  return array;
}

// Takes the lines as any JSON value, which lets a case pass null or an object where an array
// belongs. The overload below wraps separate items into an array first.
Json script(const Json& lines, const Json& members = Json::object()) {
  Json value = {{"lines", lines}};
  for (const auto& [key, member] : members.items()) value[key] = member;
  return value;
}

Json script(std::initializer_list<Json> lines, const Json& members = Json::object()) {
  return script(list(lines), members);
}

Json role(const std::string& id, const std::string& name = "Anna") {
  return {{"id", id}, {"name", name}};
}

// A log entry with all seven members. The log check refuses an entry that lacks "removed" or has
// an unknown member, so cases start from this complete one.
Json entry(std::uint64_t rev) {
  return {{"rev", rev},   {"at", "2025-01-02T03:04:05Z"}, {"kind", "script"},
          {"from", "v1"}, {"added", 1},                   {"changed", 0},
          {"removed", 0}};
}

// Works on its own copy of the value, so an entry or role used elsewhere in a table is not
// affected.
Json with(Json value, const Json& changes, const std::vector<std::string>& drop = {}) {
  for (const auto& [key, member] : changes.items()) value[key] = member;
  for (const auto& key : drop) value.erase(key);
  return value;
}

// Round brackets are needed here: they make an array of count equal elements, where braces would
// make an array holding the count and the element.
Json lines_of(std::size_t count, const Json& element) { return Json(count, element); }

// Numbers the ids from L0, because equal ids would be refused as duplicates before the count could
// be tested.
Json numbered_lines(std::size_t count) {
  Json lines = Json::array();
  for (std::size_t i = 0; i < count; ++i) lines.push_back(line("L" + std::to_string(i)));
  return lines;
}

Json roles_of(std::size_t count) {
  Json roles = Json::array();
  for (std::size_t i = 0; i < count; ++i) roles.push_back(role("R" + std::to_string(i)));
  return roles;
}

// Starts at 1, since an entry with revision 0 is refused. The last revision of log_of(n) is
// therefore n.
Json log_of(std::size_t count) {
  Json log = Json::array();
  for (std::size_t i = 1; i <= count; ++i) log.push_back(entry(i));
  return log;
}

// Counts characters, not bytes: text(60, "Я") has 60 letters but takes 120 bytes in UTF-8, which
// shows which of the two a limit applies to.
std::string text(std::size_t count, const std::string& character = "a") {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += character;
  return out;
}

// One document with its expected outcome. The last two members go to validate_script as they are;
// frames has an effect only when bounded is true, so most cases leave both out.
struct Case {
  std::string name;
  Json document;
  std::string error;  // the compact error object, empty when the document passes
  bool bounded = false;
  std::uint64_t frames = 0;
};

// Turns the result into a text, so that success and failure can be compared in the same way and a
// mismatch prints the whole error.
std::string outcome(const Case& c) {
  const Status status = validate_script(c.document, c.bounded, c.frames);
  return status ? std::string() : serialize_app_error(status.error()).dump();
}

// Uses a check that does not stop the test, so one run reports every failing case of a table by
// name.
void expect_cases(const std::vector<Case>& cases) {
  for (const auto& c : cases) EXPECT_EQ(outcome(c), c.error) << c.name;
}

TEST(ScriptChecks, DocumentShapeAndCounts) {
  const Json l1 = Json::array({line("L1")});
  // A document without a list of lines is refused as not being a script, and a null list is
  // refused too, although null roles and a null log pass. An empty list is fine. The 4001 lines
  // are empty objects, each faulty in itself, and still the count is reported. Unknown members are
  // accepted in the document and in a line, unlike in a role or a log entry.
  expect_cases({
      {"array document", Json::array(), R"({"code":"script.notObject"})"},
      {"text document", "lines", R"({"code":"script.notObject"})"},
      {"no lines", Json::object(), R"({"code":"script.notObject"})"},
      {"lines as object", script(Json::object()), R"({"code":"script.notObject"})"},
      {"lines null", script(nullptr), R"({"code":"script.notObject"})"},
      {"empty lines", script(Json::array()), ""},
      {"4000 lines", script(numbered_lines(4000)), ""},
      // broken lines are not looked at once there are too many
      {"4001 lines", script(lines_of(4001, Json::object())),
       R"({"code":"script.tooManyLines","params":{"max":4000}})"},
      {"unknown members pass",
       script(Json::array({line("L1", {{"color", "red"}, {"takes", {1, 2}}})}),
              {{"title", "Film"}, {"extra", {{"deep", nullptr}}}}),
       ""},
      {"full document",
       script(Json::array({line("L1", {{"roleId", "R1"},
                                       {"ext", "ep1-001"},
                                       {"pron", "Hel-lo"},
                                       {"short", "Hi"},
                                       {"note", "soft"},
                                       {"picture", "door"},
                                       {"source", "Hallo"},
                                       {"deadline", 12},
                                       {"rev", 2},
                                       {"cut", 1},
                                       {"was", {{"text", "Hi"}, {"window", {0, 5}}}}}),
                           line("L2", {{"roleId", "R2"}, {"window", {10, 20}}})}),
              {{"roles", Json::array({role("R1"), with(role("R2"), {{"actor", "Ivan"}})})},
               {"revisions", Json::array({entry(1), with(entry(2), {{"kind", "conform"}})})}}),
       ""},
  });
}

TEST(ScriptChecks, Roles) {
  // One valid line, so an error in a case can only come from the roles.
  const Json l1 = Json::array({line("L1")});
  auto roles = [&](std::initializer_list<Json> items) {
    return script(l1, {{"roles", list(items)}});
  };
  // A role id has 1 to 16 letters or digits; a hyphen is refused here, though a line id may hold
  // one. The id is checked before the other members, because their error names the role. A name
  // needs a visible character and at most 60 in all, blanks at its ends included: a blank, 59
  // letters and a blank make 61 and fail. An actor follows the same limits but may be null. Ids
  // differ by case, so A and a are two roles.
  expect_cases({
      {"null roles", script(l1, {{"roles", nullptr}}), ""},
      {"64 roles", script(l1, {{"roles", roles_of(64)}}), ""},
      {"65 roles", script(l1, {{"roles", roles_of(65)}}), R"({"code":"cast.tooMany"})"},
      {"roles as object", script(l1, {{"roles", Json::object()}}), R"({"code":"cast.tooMany"})"},
      {"role not an object", roles({role("R1"), 5}),
       R"({"code":"cast.invalid","params":{"detail":"a role is an object"}})"},
      {"role id of 16", roles({role(text(16, "Z"))}), ""},
      {"role id of 17", roles({role(text(17, "Z"))}),
       R"({"code":"cast.invalid","params":{"detail":"bad role id"}})"},
      {"empty role id", roles({role("")}),
       R"({"code":"cast.invalid","params":{"detail":"bad role id"}})"},
      {"role id with hyphen", roles({role("R-1")}),
       R"({"code":"cast.invalid","params":{"detail":"bad role id"}})"},
      {"role id a number", roles({with(role("R1"), {{"id", 1}})}),
       R"({"code":"cast.invalid","params":{"detail":"bad role id"}})"},
      {"role id missing", roles({with(role("R1"), {}, {"id"})}),
       R"({"code":"cast.invalid","params":{"detail":"bad role id"}})"},
      {"unknown role member", roles({with(role("R1"), {{"color", "red"}})}),
       R"({"code":"cast.invalid","params":{"detail":"role R1: bad fields"}})"},
      {"blank name", roles({role("R1", "   ")}),
       R"({"code":"cast.invalid","params":{"detail":"role R1: bad fields"}})"},
      {"name of Unicode blanks", roles({role("R1", "\u00A0\u3000\u2009")}),
       R"({"code":"cast.invalid","params":{"detail":"role R1: bad fields"}})"},
      {"name missing", roles({with(role("R1"), {}, {"name"})}),
       R"({"code":"cast.invalid","params":{"detail":"role R1: bad fields"}})"},
      {"name null", roles({with(role("R1"), {{"name", nullptr}})}),
       R"({"code":"cast.invalid","params":{"detail":"role R1: bad fields"}})"},
      {"name of 60 Cyrillic letters", roles({role("R1", text(60, "Я"))}), ""},
      {"name of 61", roles({role("R1", text(61))}),
       R"({"code":"cast.invalid","params":{"detail":"role R1: bad fields"}})"},
      {"name counted before trimming", roles({role("R1", " " + text(59) + " ")}),
       R"({"code":"cast.invalid","params":{"detail":"role R1: bad fields"}})"},
      {"actor null", roles({with(role("R1"), {{"actor", nullptr}})}), ""},
      {"blank actor", roles({with(role("R1"), {{"actor", ""}})}),
       R"({"code":"cast.invalid","params":{"detail":"role R1: bad fields"}})"},
      {"actor of 61", roles({with(role("R1"), {{"actor", text(61)}})}),
       R"({"code":"cast.invalid","params":{"detail":"role R1: bad fields"}})"},
      {"actor not a text", roles({with(role("R1"), {{"actor", 3}})}),
       R"({"code":"cast.invalid","params":{"detail":"role R1: bad fields"}})"},
      {"duplicate role", roles({role("A"), role("B"), role("A")}),
       R"({"code":"cast.duplicate","params":{"role":"A"}})"},
      {"ids differing in case", roles({role("A"), role("a")}), ""},
      // roles come before the revision log and the lines
      {"roles first",
       script(Json::array({Json::object()}), {{"roles", {5}}, {"revisions", {5}}}),
       R"({"code":"cast.invalid","params":{"detail":"a role is an object"}})"},
  });
}

TEST(ScriptChecks, RevisionLog) {
  const Json l1 = Json::array({line("L1")});
  auto log = [&](std::initializer_list<Json> entries) {
    return script(l1, {{"revisions", list(entries)}});
  };
  // Covers every fault of the number itself, missing or of the wrong type included, since there is
  // then no usable revision to name in the message.
  const std::string rise = R"({"code":"revision.invalid","params":{"detail":"revision numbers rise"}})";
  // Builds the error for an entry whose number is valid but whose other members are not; the
  // message quotes that number.
  auto bad_fields = [](int rev) {
    return R"({"code":"revision.invalid","params":{"detail":"revision )" + std::to_string(rev) +
           R"(: bad fields"}})";
  };
  // Each revision must be a whole number above the one before it, with 0 as the start, and at most
  // 1000. So 3 then 7 passes, 3 then 3 fails, and 1001 fails with the same message as a falling
  // number. 1.0 is refused because it is written as a fraction. The three counts run from 0 to
  // 10000, "at" has up to 40 characters and "from" up to 200. The kind is compared with its case,
  // so "Script" is unknown.
  expect_cases({
      {"null log", script(l1, {{"revisions", nullptr}}), ""},
      {"200 entries", script(l1, {{"revisions", log_of(200)}}), ""},
      {"201 entries", script(l1, {{"revisions", log_of(201)}}),
       R"({"code":"revision.invalid","params":{"detail":"the log is a list of up to 200 entries"}})"},
      {"log as object", script(l1, {{"revisions", Json::object()}}),
       R"({"code":"revision.invalid","params":{"detail":"the log is a list of up to 200 entries"}})"},
      {"entry not an object", log({entry(1), "x"}),
       R"({"code":"revision.invalid","params":{"detail":"an entry is an object"}})"},
      {"first rev 0", log({entry(0)}), rise},
      {"equal revs", log({entry(3), entry(3)}), rise},
      {"falling revs", log({entry(3), entry(2)}), rise},
      {"gaps allowed", log({entry(3), entry(7)}), ""},
      {"rev 1000", log({entry(1000)}), ""},
      {"rev 1001", log({entry(1001)}), rise},
      {"rev negative", log({with(entry(1), {{"rev", -1}})}), rise},
      {"rev with fraction", log({with(entry(1), {{"rev", 1.0}})}), rise},
      {"rev missing", log({with(entry(1), {}, {"rev"})}), rise},
      {"removed missing", log({with(entry(3), {}, {"removed"})}), bad_fields(3)},
      {"unknown entry member", log({with(entry(2), {{"note", "x"}})}), bad_fields(2)},
      {"added null", log({with(entry(1), {{"added", nullptr}})}), bad_fields(1)},
      {"added 10000", log({with(entry(1), {{"added", 10000}})}), ""},
      {"changed 10001", log({with(entry(1), {{"changed", 10001}})}), bad_fields(1)},
      {"removed negative", log({with(entry(1), {{"removed", -1}})}), bad_fields(1)},
      {"at of 40", log({with(entry(1), {{"at", text(40, "д")}})}), ""},
      {"at of 41", log({with(entry(1), {{"at", text(41)}})}), bad_fields(1)},
      {"from of 200", log({with(entry(1), {{"from", text(200)}})}), ""},
      {"from of 201", log({with(entry(1), {{"from", text(201)}})}), bad_fields(1)},
      {"from not a text", log({with(entry(1), {{"from", 1}})}), bad_fields(1)},
      {"unknown kind", log({with(entry(1), {{"kind", "Script"}})}), bad_fields(1)},
      {"log before lines", script(Json::array({Json::object()}), {{"revisions", {entry(0)}}}),
       rise},
  });
}

TEST(ScriptChecks, LineIdsExtsAndRevisions) {
  // Wraps a single line into a script, with room for further members such as a revision log.
  auto one = [](const Json& l, const Json& members = Json::object()) {
    return script(Json::array({l}), members);
  };
  // A log whose last revision is 2, the upper bound for the rev and cut of a line.
  const Json log2 = {{"revisions", log_of(2)}};
  // Positions in the id errors count from 1, so a fault in the second line gives n 2. Line ids
  // allow letters, digits, hyphen and underscore, and "aZ0-_" with 11 more makes the full 16.
  // Unlike role ids they are compared without case, so a1 repeats A1. A line's rev may be 0,
  // meaning no revision, but its cut may not: with log2 rev runs from 0 to 2 and cut from 1 to 2.
  // Without a log, rev 0 is the one value that passes.
  expect_cases({
      {"line not an object", script({line("L1"), 5}),
       R"({"code":"script.lineId","params":{"n":2}})"},
      {"id missing", one(line("L1", {}, {"id"})), R"({"code":"script.lineId","params":{"n":1}})"},
      {"id empty", one(line("")), R"({"code":"script.lineId","params":{"n":1}})"},
      {"id of 16", one(line("aZ0-_" + text(11))), ""},
      {"id of 17", one(line(text(17))), R"({"code":"script.lineId","params":{"n":1}})"},
      {"id with blank", one(line("L 1")), R"({"code":"script.lineId","params":{"n":1}})"},
      {"id with Cyrillic", one(line("Л1")), R"({"code":"script.lineId","params":{"n":1}})"},
      {"id a number", one(line("L1", {{"id", 1}})), R"({"code":"script.lineId","params":{"n":1}})"},
      {"ids differing in case", script({line("A1"), line("a1")}),
       R"({"code":"script.lineDuplicate","params":{"line":"a1"}})"},
      {"ext of 64", one(line("L1", {{"ext", text(64, "є")}})), ""},
      {"ext of 65", one(line("L1", {{"ext", text(65)}})),
       R"({"code":"script.extLength","params":{"line":"L1","max":64}})"},
      {"blank ext", one(line("L1", {{"ext", "   "}})),
       R"({"code":"script.extLength","params":{"line":"L1","max":64}})"},
      {"ext with tab", one(line("L1", {{"ext", "a\tb"}})),
       R"({"code":"script.extLength","params":{"line":"L1","max":64}})"},
      {"ext with DEL", one(line("L1", {{"ext", "a\x7F"}})),
       R"({"code":"script.extLength","params":{"line":"L1","max":64}})"},
      {"ext with next-line", one(line("L1", {{"ext", "a\u0085"}})),
       R"({"code":"script.extLength","params":{"line":"L1","max":64}})"},
      {"ext with no-break space", one(line("L1", {{"ext", "a\u00A0b"}})), ""},
      {"ext not a text", one(line("L1", {{"ext", 5}})),
       R"({"code":"script.extLength","params":{"line":"L1","max":64}})"},
      {"ext null", script({line("L1", {{"ext", nullptr}}), line("L2", {{"ext", nullptr}})}), ""},
      {"pron of 500", one(line("L1", {{"pron", text(500)}})), ""},
      {"pron of 501", one(line("L1", {{"pron", text(501)}})),
       R"({"code":"script.pronLength","params":{"line":"L1","max":500}})"},
      {"pron not a text", one(line("L1", {{"pron", false}})),
       R"({"code":"script.pronLength","params":{"line":"L1","max":500}})"},
      {"rev 0 without log", one(line("L1", {{"rev", 0}})), ""},
      {"rev 1 without log", one(line("L1", {{"rev", 1}})),
       R"({"code":"revision.invalid","params":{"detail":"L1: rev is not in the revision log"}})"},
      {"rev at last revision", one(line("L1", {{"rev", 2}}), log2), ""},
      {"rev past last revision", one(line("L1", {{"rev", 3}}), log2),
       R"({"code":"revision.invalid","params":{"detail":"L1: rev is not in the revision log"}})"},
      {"rev negative", one(line("L1", {{"rev", -1}}), log2),
       R"({"code":"revision.invalid","params":{"detail":"L1: rev is not in the revision log"}})"},
      {"rev with fraction", one(line("L1", {{"rev", 1.0}}), log2),
       R"({"code":"revision.invalid","params":{"detail":"L1: rev is not in the revision log"}})"},
      {"cut 0 without log", one(line("L1", {{"cut", 0}})),
       R"({"code":"revision.invalid","params":{"detail":"L1: cut is not in the revision log"}})"},
      {"cut 0 with log", one(line("L1", {{"cut", 0}}), log2),
       R"({"code":"revision.invalid","params":{"detail":"L1: cut is not in the revision log"}})"},
      {"cut at last revision", one(line("L1", {{"cut", 2}}), log2), ""},
      {"cut past last revision", one(line("L1", {{"cut", 3}}), log2),
       R"({"code":"revision.invalid","params":{"detail":"L1: cut is not in the revision log"}})"},
      {"rev checked before cut", one(line("L1", {{"rev", 9}, {"cut", 9}})),
       R"({"code":"revision.invalid","params":{"detail":"L1: rev is not in the revision log"}})"},
      {"ext checked before pron", one(line("L1", {{"ext", ""}, {"pron", 1}})),
       R"({"code":"script.extLength","params":{"line":"L1","max":64}})"},
  });
}

TEST(ScriptChecks, PreviousVersionAndExtDuplicates) {
  const std::string bad = R"({"code":"revision.invalid","params":{"detail":"L1: bad previous version"}})";
  // A previous version is accepted only together with a rev, so the builder adds one unless told
  // not to. It uses 0 because that value needs no revision log.
  auto was = [](const Json& previous, bool with_rev = true) {
    Json l = line("L1", {{"was", previous}});
    if (with_rev) l["rev"] = 0;
    return script(Json::array({l}));
  };
  // A previous version needs at least one of its two members, and no others. Its window must rise
  // from 0 or above, so {5, 5} fails. Exts are trimmed before they are compared, no-break spaces
  // included, but the error quotes the ext of the later line as it was written. Case counts: x and
  // X are different. Null exts do not collide with each other.
  std::vector<Case> cases = {
      {"was empty", was(Json::object()), bad},
      {"was a text", was("Hi"), bad},
      {"was without rev", was({{"text", "Hi"}}, false), bad},
      {"was with rev null", script({line("L1", {{"was", {{"text", "Hi"}}}, {"rev", nullptr}})}),
       bad},
      {"was null needs no rev", script({line("L1", {{"was", nullptr}})}), ""},
      {"was text only", was({{"text", "Hi"}}), ""},
      {"was text of 2001", was({{"text", text(2001)}}), bad},
      {"was text not a text", was({{"text", 5}}), bad},
      {"was unknown member", was({{"text", "Hi"}, {"note", "x"}}), bad},
      {"was window unordered", was({{"window", {5, 5}}}), bad},
      {"was window negative", was({{"window", {-1, 5}}}), bad},
      {"was window with fraction", was({{"window", {0.0, 5}}}), bad},
      {"was window too short", was({{"window", {5}}}), bad},
      {"ext trimmed duplicate", script({line("L1", {{"ext", " X "}}), line("L2", {{"ext", "X"}})}),
       R"({"code":"script.extDuplicate","params":{"line":"L2","ext":"X"}})"},
      {"ext duplicate as written",
       script({line("L1", {{"ext", "X"}}), line("L2", {{"ext", "\u00A0X "}})}),
       R"({"code":"script.extDuplicate","params":{"line":"L2","ext":")" "\u00A0X " R"("}})"},
      {"exts differing in case", script({line("L1", {{"ext", "x"}}), line("L2", {{"ext", "X"}})}),
       ""},
      {"was before ext duplicate",
       script({line("L1", {{"ext", "X"}}), line("L2", {{"ext", "X"}, {"was", Json::object()}})}),
       R"({"code":"revision.invalid","params":{"detail":"L2: bad previous version"}})"},
  };
  // The previous window is not held to the film's length.
  Case beyond{"was window beyond the film", was({{"window", {0, 5000}}}), "", true, 100};
  cases.push_back(beyond);
  expect_cases(cases);
}

TEST(ScriptChecks, TextWindowFieldsDeadlineRole) {
  auto one = [](const Json& l, const Json& members = Json::object()) {
    return script(Json::array({l}), members);
  };
  // Replaces just the window of a valid line, so text and id cannot be the cause of an error.
  auto window = [&](const Json& w) { return one(line("L1", {{"window", w}})); };
  const std::string bad_window = R"({"code":"script.lineWindow","params":{"line":"L1"}})";
  // A single role, R1, to test that the role of a line must match in case as well: r1 is unknown.
  const Json roles = {{"roles", {role("R1")}}};
  // Two window errors are kept apart. A value that is not a pair of whole signed 64-bit numbers is
  // a bad window, so 2^63, one past the largest, is refused there. A proper pair that is empty,
  // reversed, negative or past the film is outside, and the error quotes both ends. With 1000
  // frames an end of 1000 passes and 1001 does not. A deadline may equal the end of the window but
  // not lie before it, and it may go up to 2^64 - 1.
  expect_cases({
      {"text missing", one(line("L1", {}, {"text"})),
       R"({"code":"script.lineText","params":{"line":"L1"}})"},
      {"text null", one(line("L1", {{"text", nullptr}})),
       R"({"code":"script.lineText","params":{"line":"L1"}})"},
      {"text not a text", one(line("L1", {{"text", 5}})),
       R"({"code":"script.lineText","params":{"line":"L1"}})"},
      {"text of 2000 Cyrillic", one(line("L1", {{"text", text(2000, "ї")}})), ""},
      {"text of 2001", one(line("L1", {{"text", text(2001)}})),
       R"({"code":"script.lineTooLong","params":{"line":"L1","max":2000}})"},
      {"window missing", one(line("L1", {}, {"window"})), bad_window},
      {"window of one", window({10}), bad_window},
      {"window of three", window({0, 1, 2}), bad_window},
      {"window with fraction", window({10.0, 20}), bad_window},
      {"window of texts", window({"0", "1"}), bad_window},
      {"window past the signed range", window({0, UINT64_C(9223372036854775808)}), bad_window},
      {"empty window", window({10, 10}),
       R"({"code":"script.lineOutside","params":{"line":"L1","from":10,"to":10}})"},
      {"reversed window", window({20, 10}),
       R"({"code":"script.lineOutside","params":{"line":"L1","from":20,"to":10}})"},
      {"negative start", window({-5, 20}),
       R"({"code":"script.lineOutside","params":{"line":"L1","from":-5,"to":20}})"},
      {"bounded at the end", window({900, 1000}), "", true, 1000},
      {"bounded past the end", window({900, 1001}),
       R"({"code":"script.lineOutside","params":{"line":"L1","from":900,"to":1001}})", true,
       1000},
      {"unbounded past the end", window({900, 1001}), "", false, 1000},
      {"short not a text", one(line("L1", {{"short", 7}})),
       R"({"code":"script.lineField","params":{"line":"L1","field":"short"}})"},
      {"note of 2000", one(line("L1", {{"note", text(2000)}})), ""},
      {"note of 2001", one(line("L1", {{"note", text(2001)}})),
       R"({"code":"script.lineField","params":{"line":"L1","field":"note"}})"},
      {"picture not a text", one(line("L1", {{"picture", {1}}})),
       R"({"code":"script.lineField","params":{"line":"L1","field":"picture"}})"},
      {"source not a text", one(line("L1", {{"source", true}})),
       R"({"code":"script.lineField","params":{"line":"L1","field":"source"}})"},
      {"first failing field named", one(line("L1", {{"source", 1}, {"note", 1}})),
       R"({"code":"script.lineField","params":{"line":"L1","field":"note"}})"},
      {"fields null", one(line("L1", {{"short", nullptr}, {"note", nullptr}})), ""},
      {"deadline at the end", one(line("L1", {{"deadline", 10}})), ""},
      {"deadline before the end", one(line("L1", {{"deadline", 9}})),
       R"({"code":"script.lineDeadline","params":{"line":"L1"}})"},
      {"deadline with fraction", one(line("L1", {{"deadline", 12.0}})),
       R"({"code":"script.lineDeadline","params":{"line":"L1"}})"},
      {"deadline past the signed range",
       one(line("L1", {{"deadline", UINT64_C(18446744073709551615)}})), ""},
      {"deadline null", one(line("L1", {{"deadline", nullptr}})), ""},
      {"known role", one(line("L1", {{"roleId", "R1"}}), roles), ""},
      {"unknown role", one(line("L1", {{"roleId", "r1"}}), roles),
       R"({"code":"script.lineRole","params":{"line":"L1"}})"},
      {"role without roles", one(line("L1", {{"roleId", "R1"}})),
       R"({"code":"script.lineRole","params":{"line":"L1"}})"},
      {"role with null roles", one(line("L1", {{"roleId", "R1"}}), {{"roles", nullptr}}),
       R"({"code":"script.lineRole","params":{"line":"L1"}})"},
      {"role not a text", one(line("L1", {{"roleId", 1}}), roles),
       R"({"code":"script.lineRole","params":{"line":"L1"}})"},
      {"role null", one(line("L1", {{"roleId", nullptr}}), roles), ""},
      // each line is checked whole before the next
      {"first faulty line wins", script({line("L1", {{"deadline", 1}}), line("L2", {}, {"text"})}),
       R"({"code":"script.lineDeadline","params":{"line":"L1"}})"},
      {"text before window", one(line("L1", {{"window", 1}}, {"text"})),
       R"({"code":"script.lineText","params":{"line":"L1"}})"},
  });
}

TEST(ScriptChecks, SizeLimitCountsTheCompactText) {
  // 16 MiB, or 16777216 bytes, measured on the compact text that would be written and not on the
  // characters in memory.
  constexpr std::size_t kLimit = 16 * 1024 * 1024;
  // Padding full of characters that the writer escapes or writes as several bytes.
  std::string pad;
  while (pad.size() < kLimit / 2) pad += "\n\"\\\x01/\x7F\xC3\xA9\xE2\x82\xAC";
  Json document = script(Json::array({line("L1")}), {{"pad", pad}});
  // Measures the document as it is at the time of the call, so it can be used again after each
  // change to the padding.
  auto size = [&] { return json_text(document, JsonLayout::Compact).value().size(); };
  ASSERT_LT(size(), kLimit);
  // The letter a is written as a single byte, so adding the missing number of them brings the text
  // to the limit exactly.
  document["pad"] = pad + std::string(kLimit - size(), 'a');
  ASSERT_EQ(size(), kLimit);
  // The limit itself still passes; the single byte added next is what makes the document too big.
  EXPECT_TRUE(validate_script(document, false, 0));

  document["pad"] = document["pad"].get<std::string>() + "a";
  ASSERT_EQ(size(), kLimit + 1);
  const Status over = validate_script(document, false, 0);
  ASSERT_FALSE(over);
  EXPECT_EQ(serialize_app_error(over.error()).dump(), R"({"code":"script.tooBig"})");

  // Roles given as an object would be refused as cast.tooMany on their own, so getting
  // script.tooBig proves the order.
  document["roles"] = Json::object();  // the size is checked before the roles
  const Status first = validate_script(document, false, 0);
  ASSERT_FALSE(first);
  EXPECT_EQ(error_code(first.error().code), "script.tooBig");
}

}  // namespace
}  // namespace dubdesk
