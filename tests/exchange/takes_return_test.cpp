// Packing an actor's takes back: a project opened from a real roles package, takes stored
// by save_take, the package read by Python's zipfile and unzip.
#include <gtest/gtest.h>

#include "actor_project.hpp"
#include "support/zip_check.hpp"

namespace dubdesk::exchange_test {
namespace {

// The payload expected for one progress step of a pack; done is a fraction from 0 to 1.
Json pack_event(const std::string& project, double done) {
  return Json{{"project", project}, {"kind", "export"}, {"stage", "pack"}, {"done", done}};
}

// Names stay in the order of the listing, so comparing the vector checks the order of the members
// as well as their presence.
std::vector<std::string> member_names(const fs::path& package) {
  std::vector<std::string> names;
  const Json listing = testing::python_zip_listing(package);
  EXPECT_FALSE(listing.contains("error")) << compact(listing);
  for (const Json& m : listing["members"]) names.push_back(m["name"]);
  return names;
}

// Packs the same project twice, first with the chosen takes alone and then with all takes and the
// room tone, so that one set of odd lines and roles is judged under both options.
TEST(TakesReturn, PacksChosenTakesAndAllTakesOfTheLiveLines) {
  ActorProject a;
  // Lines the actor's script gained: a repeated id, a role the package did not carry (its
  // name trimmed), one whose name is blank, a line without window or text, a cut one.
  Json script = a.script();
  // Expected in the manifest as "Eve" marked added, while the blank role F is left out and its
  // line L8 is listed without a role.
  script["roles"].push_back({{"id", "E"}, {"name", " Eve "}});
  script["roles"].push_back({{"id", "F"}, {"name", "  "}});
  // The repeated id must not win: the manifest is expected to keep the first L1 with its own text
  // and window, and to list its takes once.
  script["lines"].push_back({{"id", "L1"}, {"roleId", "A"}, {"text", "again"}, {"window", {1, 2}}});
  // With neither text nor window the line is expected to go out with an empty text and the window
  // [0, 1].
  script["lines"].push_back({{"id", "L7"}, {"roleId", "E"}});
  // The start 3.5 is not a whole number and is expected to become 0, while the valid end 9 stays.
  script["lines"].push_back({{"id", "L8"}, {"roleId", "F"}, {"text", "eight"}, {"window", {3.5, 9}}});
  script["lines"].push_back({{"id", "L9"}, {"roleId", "E"}, {"text", "nine"}, {"window", {4, 9}}});
  script["lines"].push_back({{"id", "L10"}, {"roleId", "E"}, {"text", "ten"}, {"window", {5, 9}}});
  a.write_script(script);
  std::vector<std::string> l1;
  // Ten takes are needed to reach a two-digit number. As text "L1-t10.wav" sorts before
  // "L1-t2.wav", so the expected order, t2 then t10, shows that takes are not sorted by name.
  for (std::size_t n = 1; n <= 10; ++n) l1.push_back(a.save("L1", n));
  ASSERT_EQ(l1[9], "L1-t10.wav");
  // The indices count from 0 while takes count from 1: index 0 is t1, and the skipped 1 and 9 are
  // t2 and t10.
  for (std::size_t n : {0, 2, 3, 4, 5, 6, 7, 8}) {  // trashed: only t2 and t10 stay
    ASSERT_EQ(compact(testing::reply_json(a.actor.harness.invoke(
                  "trash_take", Json{{"id", a.id}, {"file", l1[n]}}))),
              R"({"ok":null})");
  }
  a.star("L1", "L1-t10.wav");
  a.star("L2", a.save("L2", 20));
  a.save("L5", 21);
  a.save("L7", 22);
  a.save("L8", 23);
  a.save("L9", 24);
  a.save("L10", 25);
  a.star("L10", "L10-t9.wav");  // a chosen take that is not there
  // L10 is the last line, so the second from the end is L9. It is cut only after its take was
  // stored, which shows that a take present on disk is still left out when its line is cut.
  script["lines"][script["lines"].size() - 2]["cut"] = 3;
  a.write_script(script);
  // Kept for comparing the capture data below. The digest is asserted here so that its absence
  // from the packed meta proves it was removed, not that it never existed.
  const Json session = parse(read_bytes(a.project() / "session.json"));
  ASSERT_TRUE(session["takes"]["L1-t10.wav"].contains("digest")) << compact(session["takes"]);

  // The chosen takes only, no room tone.
  Json reply = a.pack(false, " Ivan ", a.out() / "x.txt");
  // Two takes, not three: L10's star points to a missing file and adds nothing. The chosen path
  // ended in .txt and the package ends in .dubdesk.
  ASSERT_EQ(compact(reply), R"({"ok":{"file":"x.dubdesk","takes":2,"lines":2}})");
  // The author is trimmed in the proposed name, and the added role Eve is not among the names.
  EXPECT_EQ(a.actor.harness.dialogs.requests().back().suggested_name,
            "Night Train \u00B7 Anna, Boris \u00B7 Ivan.dubdesk");
  fs::path package = a.out() / "x.dubdesk";
  EXPECT_EQ(member_names(package),
            (std::vector<std::string>{"exchange.json", "takes/L1-t10.wav", "takes/L2-t1.wav"}));
  // One event before each take and a final one: with two takes the fractions are 0, 1/2 and 1.
  EXPECT_EQ(a.job_events(), (std::vector<Json>{pack_event(a.id, 0), pack_event(a.id, 0.5), pack_event(a.id, 1)}));
  Json manifest = parse(testing::python_zip_member(package, "exchange.json"));
  EXPECT_EQ(manifest["roomTone"], false);
  EXPECT_EQ(manifest["author"], "Ivan");
  EXPECT_EQ(manifest["all"], false);

  // Every take, and the room tone last.
  std::ofstream(a.project() / "room-tone.wav", std::ios::binary) << wav(480);
  // Without this the events of the first pack would be counted with those of the second.
  a.actor.harness.emitter.clear();
  reply = a.pack(true, "Ivan", a.out() / "all");
  // Seven takes over six lines, because L1 has two takes left and L9 is cut.
  ASSERT_EQ(compact(reply), R"({"ok":{"file":"all.dubdesk","takes":7,"lines":6}})");
  // An exact set, so a temporary file left beside the packages would fail here.
  EXPECT_EQ(folder_names(a.out()), (std::set<std::string>{"x.dubdesk", "all.dubdesk"}));
  package = a.out() / "all.dubdesk";
  const std::vector<std::string> takes = {"L1-t2.wav", "L1-t10.wav", "L2-t1.wav", "L5-t1.wav",
                                          "L7-t1.wav", "L8-t1.wav", "L10-t1.wav"};
  std::vector<std::string> expected_names = {"exchange.json"};
  for (const std::string& take : takes) expected_names.push_back("takes/" + take);
  expected_names.push_back("room-tone.wav");
  EXPECT_EQ(member_names(package), expected_names);
  EXPECT_EQ(testing::unzip_test(package), 0);
  for (const std::string& take : takes) {
    EXPECT_EQ(testing::python_zip_member(package, "takes/" + take), read_bytes(a.project() / "takes" / take)) << take;
  }
  EXPECT_EQ(testing::python_zip_member(package, "room-tone.wav"), wav(480));
  std::vector<Json> events;
  // The fractions are compared exactly, so they are computed as i / 7.0: 0, 1/7 and so on up to
  // 6/7, followed by the closing 1.
  for (int i = 0; i < 7; ++i) events.push_back(pack_event(a.id, i / 7.0));
  events.push_back(pack_event(a.id, 1));
  EXPECT_EQ(a.job_events(), events);

  const std::string text = testing::python_zip_member(package, "exchange.json");
  EXPECT_EQ(text, pretty(parse(text)));  // two spaces, no final line feed
  manifest = parse(text);
  EXPECT_EQ(manifest["kind"], "takes");
  // The fixture writes project.json without a uid, so the one found there now was added later and
  // has to be read back rather than spelled out.
  EXPECT_EQ(manifest["source"], parse(R"({"project": "night-train", "uid": ")" +
                                      parse(read_bytes(a.studio.project() / "project.json"))["uid"].get<std::string>() +
                                      R"(", "title": "Night Train"})"));
  EXPECT_EQ(manifest["roles"], parse(R"([{"id": "A", "name": "Anna"}, {"id": "B", "name": "Boris", "actor": "Ira"},
                                         {"id": "E", "name": "Eve", "added": true}])"));
  // The sent values come from the project's own exchange.json. Lines that arrived with the package
  // must return them unchanged; the three added lines are compared as whole objects and so must
  // carry no such field.
  const Json roles_lines = parse(read_bytes(a.project() / "exchange.json"))["lines"];
  Json lines = manifest["lines"];
  ASSERT_EQ(lines.size(), 6u);  // not L1 again, not L9 (cut)
  EXPECT_EQ(lines[0], parse(R"({"id": "L1", "role": "A", "sent": )" + roles_lines[0]["sent"].dump() +
                            R"(, "text": "Hello  there", "window": [10, 50]})"));
  EXPECT_EQ(lines[1]["sent"], roles_lines[1]["sent"]);
  EXPECT_EQ(lines[3], parse(R"({"id": "L7", "role": "E", "text": "", "window": [0, 1]})"));
  EXPECT_EQ(lines[4], parse(R"({"id": "L8", "text": "eight", "window": [0, 9]})"));
  EXPECT_EQ(lines[5], parse(R"({"id": "L10", "role": "E", "text": "ten", "window": [5, 9]})"));
  ASSERT_EQ(manifest["takes"].size(), 7u);
  // The manifest lists takes in the order of the archive members, so one index serves both.
  for (std::size_t i = 0; i < takes.size(); ++i) {
    const Json& take = manifest["takes"][i];
    EXPECT_EQ(take["file"], takes[i]);
    // L10-t1.wav must be unmarked: a star on a missing take does not pass to another take of the
    // line.
    EXPECT_EQ(take["chosen"], takes[i] == "L1-t10.wav" || takes[i] == "L2-t1.wav") << takes[i];
    const Json& meta = take["meta"];
    EXPECT_EQ(meta["rating"], 4);
    EXPECT_EQ(meta["note"], "warm");
    EXPECT_EQ(meta["capture"], session["takes"][takes[i]]["capture"]);
    for (const char* left : {"kind", "recipe", "parts", "source", "edits", "digest", "breaths",
                             "tone", "qc", "author", "batch"}) {
      EXPECT_FALSE(meta.contains(left)) << takes[i] << " " << left;
    }
  }
}

// No take is ever saved here, so each earlier refusal also shows that its check comes before the
// one for takes.
TEST(TakesReturn, RefusalsAndTheirOrder) {
  ActorProject a;
  // A studio project has no exchange.json: refused before any dialog.
  const std::size_t studio_dialogs = a.studio.harness.dialogs.requests().size();
  EXPECT_EQ(compact(a.studio.call("exchange_return", Json{{"id", "night-train"},
                                                          {"opts", {{"all", true}, {"author", "I"}}},
                                                          {"title", "t"}})),
            R"({"err":{"code":"exchange.notExchange"}})");
  EXPECT_EQ(a.studio.harness.dialogs.requests().size(), studio_dialogs);

  struct Case {
    std::string name;
    std::string author;
    std::string title;
    bool dialog;  // the dialog shows (and is answered unless cancelled)
    bool cancel;
    std::string reply;
    std::string proposed;
  };
  const std::string with_author = "Night Train \u00B7 Anna, Boris \u00B7 Ivan.dubdesk";
  // The expected order is title, dialog, author, takes. A title of 121 characters is refused
  // before a dialog shows, while a bad author is reported only after a file was picked; 61
  // characters is one over the limit of 60.
  const std::vector<Case> cases = {
      {"a bad title", "Ivan", std::string(121, 't'), false, false,
       R"({"err":{"code":"request.invalid","params":{"detail":"a dialog title is one line of up to 120 characters"}}})", ""},
      {"a cancelled dialog", "Ivan", "t", true, true, R"({"ok":null})", with_author},
      {"an author of spaces", "   ", "t", true, false, R"({"err":{"code":"exchange.author","params":{"max":60}}})",
       "Night Train \u00B7 Anna, Boris.dubdesk"},
      {"an author too long", std::string(61, 'a'), "t", true, false,
       R"({"err":{"code":"exchange.author","params":{"max":60}}})",
       "Night Train \u00B7 Anna, Boris \u00B7 " + std::string(61, 'a') + ".dubdesk"},
      {"no takes", " Ivan", "t", true, false, R"({"err":{"code":"exchange.noTakes"}})", with_author},
  };
  // A running total across the cases, since the recorded requests are not cleared between them.
  std::size_t dialogs = a.actor.harness.dialogs.requests().size();  // the open's
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An answer is queued only where it will be used, as one left over could be taken by the next
    // case. A dialog without an answer counts as cancelled.
    if (c.dialog && !c.cancel) a.actor.harness.dialogs.answer(a.out() / "r.dubdesk");
    const Json reply = testing::reply_json(a.actor.harness.invoke(
        "exchange_return", Json{{"id", a.id}, {"opts", {{"all", true}, {"author", c.author}}}, {"title", c.title}}));
    EXPECT_EQ(compact(reply), c.reply);
    if (c.dialog) ++dialogs;
    const auto requests = a.actor.harness.dialogs.requests();
    // Fatal, because the lines below read the last request and would otherwise judge that of an
    // earlier case.
    ASSERT_EQ(requests.size(), dialogs);
    if (c.dialog) {
      EXPECT_EQ(requests.back().suggested_name, c.proposed);
      EXPECT_EQ(requests.back().filters[0].name, "Halvorne Dubdesk");
    }
    // A refusal must leave neither a file nor a progress event, so work may be announced only
    // after every check has passed.
    EXPECT_TRUE(folder_names(a.out()).empty());
    EXPECT_TRUE(a.job_events().empty());
  }
}

TEST(TakesReturn, ATakeRemovedWhilePackedAbandonsThePackage) {
  ActorProject a;
  const std::string first = a.save("L1", 1);
  const std::string second = a.save("L2", 2);
  // The listener acts on the first progress event, when the takes are already chosen but the
  // second has not been read. Removing the file there makes the failure fall in the middle of the
  // pack.
  a.actor.harness.emitter.set_listener([&](const testing::EmittedEvent& event) {
    if (event.name == "job" && event.payload["stage"] == "pack" && event.payload["done"] == 0) {
      fs::remove(a.project() / "takes" / second);
    }
  });
  // Stands in for a package from before. It must survive the failed pack, so the target may be
  // replaced only when the new package is complete.
  std::ofstream(a.out() / "r.dubdesk") << "earlier";
  EXPECT_EQ(compact(a.pack(true, "Ivan", a.out() / "r.dubdesk")),
            R"({"err":{"code":"file.unreadable","params":{"file":")" + second +
                R"(","detail":"No such file or directory"}}})");
  EXPECT_EQ(folder_names(a.out()), (std::set<std::string>{"r.dubdesk"}));
  EXPECT_EQ(read_bytes(a.out() / "r.dubdesk"), "earlier");
  // 0.5 tells that the first of two takes went in; the closing 1 must not be sent for an abandoned
  // package.
  EXPECT_EQ(a.job_events(), (std::vector<Json>{pack_event(a.id, 0), pack_event(a.id, 0.5)}));
}

}  // namespace
}  // namespace dubdesk::exchange_test
