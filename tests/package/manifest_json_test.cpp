// The manifest's JSON form written and read back, and its decoding and check rules.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <limits>

#include "core/error.hpp"
#include "package/manifest_json.hpp"
#include "support/json_values.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

// The base package of the roles kind. Anna has no actor and Boris has one, and the line leaves
// text and window unset, so one value shows optional fields both present and left out. The table
// test changes single fields of it, so it has to pass validate_manifest as it stands.
Manifest roles_package() {
  Manifest m;
  m.format = 1;
  m.kind = PackageKind::Roles;
  m.created = "2025-03-01T14:22:33Z";
  m.source = {"night-train", "0123456789abcdef0123", "Нічний потяг"};
  m.roles = {{"A", "Anna", std::nullopt, false}, {"B", "Boris", "Ira", false}};
  m.lines = {{"L1", "A", "0123456789abcdef", std::nullopt, std::nullopt}};
  m.preroll = 2.0;
  m.picture = true;
  m.bed = true;
  return m;
}

// Builds on the roles package and sets what that one leaves out: an added role, a line with text
// and window, an author and a take. The quotes in the text make the golden file show escaping. The
// added role is allowed here because the kind is Takes; the table below shows a roles package
// refused for it.
Manifest takes_package() {
  Manifest m = roles_package();
  m.kind = PackageKind::Takes;
  m.roles.push_back({"C", "Cleo", std::nullopt, true});
  m.lines = {{"L1", "A", "0123456789abcdef", "Hello \"there\"", std::array<std::int64_t, 2>{10, 50}}};
  m.preroll.reset();
  m.picture = false;
  m.bed = false;
  m.author = "Ira";
  TakeMeta meta;
  meta.rate = 48000;
  meta.lufs = -18.5;
  // The name starts with the id of the line the take belongs to, here L1.
  m.takes = {{"L1-t1.wav", true, meta}};
  m.all = true;
  m.room_tone = true;
  return m;
}

TEST(ManifestJson, GoldenTextOfEachKindDecodesBackEqual) {
  // Compared byte for byte, so key order, the two-space indent and 2.0 for a whole number are
  // fixed by this text. Anna's missing actor and the false added flags leave no key, while the
  // false all and roomTone are written out.
  const std::string roles = R"({
  "format": 1,
  "kind": "roles",
  "created": "2025-03-01T14:22:33Z",
  "source": {
    "project": "night-train",
    "uid": "0123456789abcdef0123",
    "title": "Нічний потяг"
  },
  "roles": [
    {
      "id": "A",
      "name": "Anna"
    },
    {
      "id": "B",
      "name": "Boris",
      "actor": "Ira"
    }
  ],
  "lines": [
    {
      "id": "L1",
      "role": "A",
      "sent": "0123456789abcdef"
    }
  ],
  "preroll": 2.0,
  "picture": true,
  "bed": true,
  "all": false,
  "roomTone": false
})";
  // No preroll key stands here, since the value was reset; picture and bed are false and still
  // written. The author and the takes come between bed and all.
  const std::string takes = R"({
  "format": 1,
  "kind": "takes",
  "created": "2025-03-01T14:22:33Z",
  "source": {
    "project": "night-train",
    "uid": "0123456789abcdef0123",
    "title": "Нічний потяг"
  },
  "roles": [
    {
      "id": "A",
      "name": "Anna"
    },
    {
      "id": "B",
      "name": "Boris",
      "actor": "Ira"
    },
    {
      "id": "C",
      "name": "Cleo",
      "added": true
    }
  ],
  "lines": [
    {
      "id": "L1",
      "role": "A",
      "sent": "0123456789abcdef",
      "text": "Hello \"there\"",
      "window": [
        10,
        50
      ]
    }
  ],
  "picture": false,
  "bed": false,
  "author": "Ira",
  "takes": [
    {
      "file": "L1-t1.wav",
      "chosen": true,
      "meta": {
        "lufs": -18.5,
        "rate": 48000
      }
    }
  ],
  "all": true,
  "roomTone": true
})";
  // Each golden text is checked both ways: the manifest must give this text, and the text must
  // give an equal manifest that also passes the check.
  for (const auto& [manifest, golden] : {std::pair{roles_package(), roles}, {takes_package(), takes}}) {
    EXPECT_EQ(manifest_to_json(manifest).value(), golden);
    const auto back = manifest_from_json(golden);
    ASSERT_TRUE(back) << json_error_text(back.error());
    EXPECT_EQ(*back, manifest);
    EXPECT_TRUE(validate_manifest(*back));
  }
}

TEST(ManifestJson, FileEndsWithOneLineFeed) {
  testing::TempFolder dir;
  ASSERT_TRUE(write_manifest_file(dir / "exchange.json", roles_package()));
  std::ifstream in(dir / "exchange.json", std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(in), {});
  // manifest_to_json ends at the closing brace; the line feed is added by write_manifest_file.
  EXPECT_EQ(text, manifest_to_json(roles_package()).value() + "\n");
}

// The roles package in JSON with one change made to it.
std::string changed(const std::function<void(Json&)>& change, Manifest base = roles_package()) {
  // Goes through the JSON value, so a case can hold what the Manifest type cannot, such as an
  // unknown key or a null flag. A repeated key cannot be made this way, and that case gives its
  // text by hand.
  Json value = manifest_to_value(base);
  change(value);
  return value.dump();
}

// A role and a line with just enough in them for the check to accept. Roles made with the default
// share the name N, and the case of A and a passes with it, so names need not differ.
Json role(const std::string& id, const std::string& name = "N") { return {{"id", id}, {"name", name}}; }
Json line(const std::string& id) { return {{"id", id}}; }

TEST(ManifestJson, DecodingAndCheckTable) {
  const std::string blank_author = "   ";
  struct Case {
    std::string name;
    std::string text;
    std::string outcome;  // "ok", "read: <message start>", or the check's error text
  };
  Json many_roles = Json::array();
  // 65 roles are refused for their number. The case also gives the first one a malformed id, so
  // the error tells whether the count was checked before the entries.
  for (int i = 0; i < 65; ++i) many_roles.push_back(role("R" + std::to_string(i)));
  Json max_lines = Json::array();
  for (int i = 0; i < 4000; ++i) max_lines.push_back(line("L" + std::to_string(i)));
  // Ids differ in how they treat case. Roles A and a are two roles, and a line of role a does not
  // find role A; lines A1 and a1 collide, and a take spelled A1 belongs to line a1. Limits are
  // tried on both sides: a pre-roll of 60 passes and 60.5 fails, an author of 60 characters passes
  // and 61 fails. Keep a changed package otherwise valid, since the check reports one error and a
  // second fault could hide the one meant.
  const std::vector<Case> cases = {
      {"extra key at the top", changed([](Json& v) { v["extra"] = 1; }), "read: unknown field `extra`"},
      {"extra key in the source", changed([](Json& v) { v["source"]["x"] = 1; }), "read: unknown field `x`"},
      {"extra key in a role", changed([](Json& v) { v["roles"][0]["x"] = 1; }), "read: unknown field `x`"},
      {"extra key in a line", changed([](Json& v) { v["lines"][0]["x"] = 1; }), "read: unknown field `x`"},
      {"extra key in a take", changed([](Json& v) { v["takes"][0]["x"] = 1; }, takes_package()),
       "read: unknown field `x`"},
      {"kind Roles", changed([](Json& v) { v["kind"] = "Roles"; }), "read: unknown variant `Roles`"},
      {"format 2 decodes, then fails", changed([](Json& v) { v["format"] = 2; }),
       R"(exchange.format {"version":2})"},
      {"null picture", changed([](Json& v) { v["picture"] = nullptr; }), "read: invalid type: null"},
      {"missing picture reads false", changed([](Json& v) { v.erase("picture"); v["bed"] = false; }), "ok"},
      {"null pre-roll", changed([](Json& v) { v["preroll"] = nullptr; }), "ok"},
      {"null takes", changed([](Json& v) { v["takes"] = nullptr; }), "read: invalid type: null"},
      {"window of one", changed([](Json& v) { v["lines"][0]["window"] = Json::array({1}); }), "read: invalid length 1"},
      {"repeated key", R"({"format":1,"format":1})", "read: duplicate field `format`"},
      {"65 roles before any role is looked at",
       changed([&](Json& v) { v["roles"] = many_roles; v["roles"][0]["id"] = "bad id"; v["lines"] = Json::array(); }),
       R"(exchange.corrupt {"detail":"too many entries"})"},
      {"4000 lines", changed([&](Json& v) { v["lines"] = max_lines; }), "ok"},
      {"roles A and a", changed([](Json& v) { v["roles"] = {role("A"), role("a")}; }), "ok"},
      {"role A twice", changed([](Json& v) { v["roles"] = {role("A"), role("A")}; }),
       R"(exchange.corrupt {"detail":"bad role A"})"},
      {"added role in a roles package", changed([](Json& v) { v["roles"][1]["added"] = true; }),
       R"(exchange.corrupt {"detail":"bad role B"})"},
      {"added role in a takes package", changed([](Json& v) { v["roles"][1]["added"] = true; }, takes_package()),
       "ok"},
      {"lines A1 and a1", changed([](Json& v) { v["lines"] = {line("A1"), line("a1")}; }),
       R"(exchange.corrupt {"detail":"bad line a1"})"},
      {"line of role a", changed([](Json& v) { v["lines"][0]["role"] = "a"; }),
       R"(exchange.corrupt {"detail":"bad line L1"})"},
      {"upper-case sent", changed([](Json& v) { v["lines"][0]["sent"] = "0123456789ABCDEF"; }),
       R"(exchange.corrupt {"detail":"bad line L1"})"},
      {"window [5, 10]", changed([](Json& v) { v["lines"][0]["window"] = {5, 10}; }), "ok"},
      {"window [0, 0]", changed([](Json& v) { v["lines"][0]["window"] = {0, 0}; }),
       R"(exchange.corrupt {"detail":"bad line L1"})"},
      {"window [-1, 5]", changed([](Json& v) { v["lines"][0]["window"] = {-1, 5}; }),
       R"(exchange.corrupt {"detail":"bad line L1"})"},
      {"take of line a1 spelled A1", changed([](Json& v) {
         v["lines"][0]["id"] = "a1";
         v["takes"][0]["file"] = "A1-t1.wav";
       }, takes_package()), "ok"},
      {"take listed twice", changed([](Json& v) { v["takes"].push_back(v["takes"][0]); }, takes_package()),
       R"(exchange.corrupt {"detail":"take L1-t1.wav of no line"})"},
      {"take not a WAV", changed([](Json& v) { v["takes"][0]["file"] = "L1-t1.mp3"; }, takes_package()),
       R"(exchange.corrupt {"detail":"bad take L1-t1.mp3"})"},
      {"pre-roll 60", changed([](Json& v) { v["preroll"] = 60; }), "ok"},
      {"pre-roll 60.5", changed([](Json& v) { v["preroll"] = 60.5; }),
       R"(exchange.corrupt {"detail":"bad pre-roll or author"})"},
      {"author of 60", changed([](Json& v) { v["author"] = std::string(60, 'a'); }, takes_package()), "ok"},
      {"author of 61", changed([](Json& v) { v["author"] = std::string(61, 'a'); }, takes_package()),
       R"(exchange.corrupt {"detail":"bad pre-roll or author"})"},
      {"blank author", changed([&](Json& v) { v["author"] = blank_author; }, takes_package()),
       R"(exchange.corrupt {"detail":"bad pre-roll or author"})"},
      {"author with a line feed", changed([](Json& v) { v["author"] = "I\nra"; }, takes_package()),
       R"(exchange.corrupt {"detail":"bad pre-roll or author"})"},
      {"title of 200 Cyrillic letters", changed([](Json& v) {
         std::string title;
         // Each letter takes two bytes, 400 in all, so the limit of 200 must count characters.
         for (int i = 0; i < 200; ++i) title += "Ж";
         v["source"]["title"] = title;
       }), "ok"},
      {"title of 201 characters", changed([](Json& v) { v["source"]["title"] = std::string(201, 't'); }),
       R"(exchange.corrupt {"detail":"bad source"})"},
      {"project id with a capital", changed([](Json& v) { v["source"]["project"] = "Night"; }),
       R"(exchange.corrupt {"detail":"bad source"})"},
      {"uid of 15 digits", changed([](Json& v) { v["source"]["uid"] = "012345678901234"; }),
       R"(exchange.corrupt {"detail":"bad source"})"},
      {"uid with a capital", changed([](Json& v) { v["source"]["uid"] = "0123456789ABCDEF"; }),
       R"(exchange.corrupt {"detail":"bad source"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto manifest = manifest_from_json(c.text);
    // "read: " is six characters; what follows must begin the decoder's message, whose tail is
    // left open.
    if (c.outcome.starts_with("read: ")) {
      ASSERT_FALSE(manifest);
      EXPECT_TRUE(manifest.error().message.starts_with(c.outcome.substr(6))) << manifest.error().message;
      // Decoding failed as expected, so there is no manifest to check.
      continue;
    }
    ASSERT_TRUE(manifest) << json_error_text(manifest.error());
    const auto checked = validate_manifest(*manifest);
    // Here the whole text is compared, unlike the decoder's messages above.
    EXPECT_EQ(checked ? "ok" : error_text(checked.error()), c.outcome);
  }
}

TEST(ManifestJson, EmptyListsAndFalseFlagsAreLeftOutAndReadBack) {
  Manifest m = roles_package();
  m.preroll.reset();
  const Json value = manifest_to_value(m);
  EXPECT_FALSE(value.contains("takes"));
  EXPECT_FALSE(value.contains("author"));
  EXPECT_FALSE(value.contains("preroll"));
  EXPECT_FALSE(value["roles"][0].contains("added"));
  // These flags are in the value even when false, unlike added on a role: all and roomTone are
  // false in this package.
  for (const char* key : {"picture", "bed", "all", "roomTone"}) EXPECT_TRUE(value.contains(key)) << key;
  // JSON has no infinity, so the value becomes null already here, before any text is made; the
  // table above shows a null pre-roll being accepted.
  m.preroll = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(manifest_to_value(m)["preroll"].is_null());
}

}  // namespace
}  // namespace dubdesk
