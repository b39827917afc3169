// Writing a roles package through the command as the shell calls it, the package read
// back by Python's zipfile, ffprobe and the actor's own exchange_open.
#include <gtest/gtest.h>

#include "exchange/project_uid.hpp"
#include "support/forked_runs.hpp"
#include "exchange/roles_selection.hpp"
#include "ffprobe.hpp"
#include "package/package_file_name.hpp"
#include "project/project_claim.hpp"
#include "roles_fixture.hpp"
#include "studio_project.hpp"
#include "support/media_files.hpp"
#include "support/zip_check.hpp"
#include "takes/text_key.hpp"

namespace dubdesk::exchange_test {
namespace {

Json roles_args(Json opts, const std::string& title = "Send roles") {
  return Json{{"id", "night-train"}, {"opts", std::move(opts)}, {"title", title}};
}

// A null pre-roll is still sent as a key of the options; the manifest then has no "preroll" at
// all, which is not the same as a pre-roll of 0.
Json opts(bool picture, bool bed, Json preroll = Json(nullptr)) {
  return Json{{"roles", {"A", "B"}}, {"picture", picture}, {"bed", bed}, {"preroll", std::move(preroll)}};
}

std::string member(const fs::path& package, const std::string& name) {
  return testing::python_zip_member(package, name);
}

TEST(RolesOut, PacksTheChosenRolesWithTheProxyAndTheBed) {
  StudioProject p;
  testing::make_picture(test::real_ffmpeg(), p.project() / "picture.mp4", true);
  fs::create_directories(p.out());
  // The extension picked in the dialog is replaced, so Roles.zip is written as Roles.dubdesk.
  // Further down, "Again" without an extension gains the same one.
  p.harness.dialogs.answer(p.out() / "Roles.zip");
  const Json reply = p.call("exchange_roles_out", roles_args(opts(true, true, 2)));
  // The three lines are L1 and L5 of role A and L2 of role B. The reply is compared as text, so
  // the order of its keys counts too.
  ASSERT_EQ(compact(reply),
            R"({"ok":{"file":"Roles.dubdesk","lines":3,"roles":2,"picture":true,"bed":true}})");
  const auto requests = p.harness.dialogs.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].title, "Send roles");
  EXPECT_EQ(requests[0].suggested_name, "Night Train \u00B7 Anna, Boris.dubdesk");
  ASSERT_EQ(requests[0].filters.size(), 1u);
  EXPECT_EQ(requests[0].filters[0].name, "Halvorne Dubdesk");
  EXPECT_EQ(requests[0].filters[0].extensions, std::vector<std::string>{"dubdesk"});

  // Nothing but the package is left in its folder: no scratch file, no temporary file.
  EXPECT_EQ(folder_names(p.out()), (std::set<std::string>{"Roles.dubdesk"}));
  const fs::path package = p.out() / "Roles.dubdesk";
  const Json listing = testing::python_zip_listing(package);
  ASSERT_FALSE(listing.contains("error")) << compact(listing);
  std::vector<std::string> names;
  for (const Json& m : listing["members"]) names.push_back(m["name"]);
  // The order of the members is part of the check: the manifest comes first and the picture last.
  EXPECT_EQ(names, (std::vector<std::string>{"exchange.json", "script.json", "film.json",
                                             "session.json", "picture.mp4"}));
  EXPECT_EQ(testing::unzip_test(package), 0);

  // The uid was made once and written into project.json.
  const Json record = parse(read_bytes(p.project() / "project.json"));
  const std::string uid = record["uid"];
  // A new uid has 20 lowercase hex digits. It has to be read from project.json here because it
  // cannot be known in advance, and the manifest is then held to the same value.
  EXPECT_EQ(uid.size(), 20u);
  EXPECT_EQ(uid.find_first_not_of("0123456789abcdef"), std::string::npos);

  const std::string manifest_text = member(package, "exchange.json");
  const Json manifest = parse(manifest_text);
  const Json script = studio_script();
  // The creation time is taken from the manifest under test, so this comparison fixes its place
  // and type but not its value. The rest is built from the studio's script and the stored uid.
  const Json expected = parse(R"({"format": 1, "kind": "roles", "created": ")" +
                              manifest["created"].get<std::string>() + R"(",
    "source": {"project": "night-train", "uid": ")" + uid + R"(", "title": "Night Train"},
    "roles": [{"id": "A", "name": "Anna"}, {"id": "B", "name": "Boris", "actor": "Ira"}],
    "lines": [{"id": "L1", "role": "A", "sent": ")" + text_key(script["lines"][0], Variant::Full) + R"("},
              {"id": "L2", "role": "B", "sent": ")" + text_key(script["lines"][1], Variant::Full) + R"("},
              {"id": "L5", "role": "A", "sent": ")" + text_key(script["lines"][4], Variant::Full) + R"("}],
    "preroll": 2.0, "picture": true, "bed": true, "all": false, "roomTone": false})");
  EXPECT_EQ(manifest_text, pretty(expected));  // key order, two spaces, "2.0", no line feed
  // The key of a line is made from its full text. This check shows that the short variant of L1
  // has another key, so the comparison above can tell the two apart.
  EXPECT_NE(manifest["lines"][0]["sent"], text_key(script["lines"][0], Variant::Short));

  Json cut = script;
  cut["roles"] = Json::array({script["roles"][0], script["roles"][1]});
  cut["lines"] = Json::array({script["lines"][0], script["lines"][1], script["lines"][4]});
  EXPECT_EQ(member(package, "script.json"), pretty(cut));

  const std::string film_text = member(package, "film.json");
  const Json film = parse(film_text);
  EXPECT_EQ(film_text, pretty(parse(R"({"fps": 25, "rate": {"num": 25, "den": 1}, "frames": 100,
    "width": 64, "height": 36, "aspect": "landscape", "voiceLufs": -16, "voiceLevelSet": false,
    "masterGainDb": 0, "bedLufs": -23.5, "spoken": "en", "hasBed": true, "ai": [],
    "built": ")" + film["built"].get<std::string>() + R"("})")));
  // The build time was copied from the package into the expected text above, so it needs a check
  // of its own: it must not be this fixed earlier time.
  EXPECT_NE(film["built"], "2025-03-01T14:22:33Z");
  const std::string session_text = member(package, "session.json");
  EXPECT_EQ(session_text, pretty(parse(session_text)));  // two spaces, no final line feed
  const Json session = parse(session_text);
  // Only three keys travel. Lines and takes go out empty, so the actor starts without any of the
  // studio's recordings, while the effect settings are kept.
  EXPECT_EQ(session.size(), 3u);
  EXPECT_EQ(session["lines"], Json::object());
  EXPECT_EQ(session["takes"], Json::object());
  EXPECT_EQ(session["fx"]["gate"], 12);

  // The proxy as the tool reads it.
  const fs::path proxy = p.dir / "proxy.mp4";
  // ffprobe needs a file, so the member is unpacked into the fixture's folder, outside the output
  // folder whose contents are checked.
  std::ofstream(proxy, std::ios::binary) << member(package, "picture.mp4");
  const Json probe = ffprobe(proxy);
  // Two streams mean that the bed went along with the picture. The size stays 64x36 because the
  // shorter side is already under 540.
  ASSERT_EQ(probe["streams"].size(), 2u) << compact(probe);
  EXPECT_EQ(probe["streams"][0]["codec_name"], "h264");
  EXPECT_EQ(probe["streams"][0]["width"], 64);
  EXPECT_EQ(probe["streams"][0]["height"], 36);
  EXPECT_EQ(probe["streams"][1]["codec_name"], "aac");
  EXPECT_EQ(probe["streams"][1]["sample_rate"], "48000");

  // Events: the proxy's up to 0.95, then the pack's.
  const std::vector<Json> events = p.job_events();
  // The last two events belong to the pack, so three is the least that proves the proxy reported
  // anything. It also keeps the index of the last but one in range.
  ASSERT_GE(events.size(), 3u);
  for (std::size_t i = 0; i + 2 < events.size(); ++i) {
    EXPECT_EQ(events[i]["project"], "night-train");
    EXPECT_EQ(events[i]["kind"], "export");
    EXPECT_EQ(events[i]["stage"], "proxy");
    EXPECT_LE(events[i]["done"].get<double>(), 0.95);
  }
  // The pack takes over at 0.95, where the proxy's share ends, so the figure does not fall between
  // the two stages and reaches 1.0 only at the end.
  EXPECT_EQ(events[events.size() - 2], parse(R"({"project": "night-train", "kind": "export", "stage": "pack", "done": 0.95})"));
  EXPECT_EQ(events.back(), parse(R"({"project": "night-train", "kind": "export", "stage": "pack", "done": 1.0})"));

  // A second package of the project carries the same uid.
  p.harness.dialogs.answer(p.out() / "Again");
  // This package has neither picture nor bed, which shows that the uid belongs to the project and
  // does not depend on what is packed.
  ASSERT_TRUE(p.call("exchange_roles_out", roles_args(opts(false, false))).contains("ok"));
  EXPECT_EQ(parse(member(p.out() / "Again.dubdesk", "exchange.json"))["source"]["uid"], uid);
  EXPECT_EQ(parse(read_bytes(p.project() / "project.json"))["uid"], uid);

  // The actor opens it in a library of their own: the picture is the member byte for byte.
  LibraryFixture actor;
  const Json opened = actor.open(package);
  ASSERT_TRUE(opened.contains("ok")) << compact(opened);
  const fs::path made = actor.library() / opened["ok"]["id"].get<std::string>();
  EXPECT_EQ(read_bytes(made / "picture.mp4"), member(package, "picture.mp4"));
  // The pre-roll set in the studio's options comes back in the reply to the actor, having
  // travelled in the manifest.
  EXPECT_EQ(opened["ok"]["preroll"], 2.0);
}

TEST(RolesOut, WithoutAPictureOrWithTheOriginalSound) {
  struct Case {
    std::string name;
    std::string kind;
    bool has_picture;
    bool picture;  // what the package carries
    std::string reply;
  };
  // Each case asks for both picture and bed. Without picture.mp4 neither can be sent, and that is
  // no error. With the kind "video" the picture goes out but the bed does not, so the reply, the
  // manifest and the film all have to say false.
  const std::vector<Case> cases = {
      {"no picture.mp4", "film", false, false,
       R"({"ok":{"file":"r.dubdesk","lines":3,"roles":2,"picture":false,"bed":false}})"},
      {"a bed of kind original", "video", true, true,
       R"({"ok":{"file":"r.dubdesk","lines":3,"roles":2,"picture":true,"bed":false}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without a picture the tool must never start: the studio's tool does not exist.
    StudioProject p(c.kind, c.has_picture);
    if (c.has_picture) testing::make_picture(test::real_ffmpeg(), p.project() / "picture.mp4", true);
    fs::create_directories(p.out());
    p.harness.dialogs.answer(p.out() / "r.dubdesk");
    EXPECT_EQ(compact(p.call("exchange_roles_out", roles_args(opts(true, true)))), c.reply);
    const fs::path package = p.out() / "r.dubdesk";
    const Json manifest = parse(member(package, "exchange.json"));
    EXPECT_EQ(manifest["picture"], c.picture);
    EXPECT_EQ(manifest["bed"], false);
    EXPECT_FALSE(manifest.contains("preroll"));
    const Json film = parse(member(package, "film.json"));
    EXPECT_EQ(film["hasBed"], false);
    // The film's size describes the picture in the package, so it is 0 by 0 when none is sent.
    EXPECT_EQ(film["width"], c.picture ? 64 : 0);
    EXPECT_EQ(film["height"], c.picture ? 36 : 0);
    EXPECT_EQ(folder_names(p.out()), (std::set<std::string>{"r.dubdesk"}));
    if (c.picture) {
      const fs::path proxy = p.dir / "proxy.mp4";
      std::ofstream(proxy, std::ios::binary) << member(package, "picture.mp4");
      const Json probe = ffprobe(proxy);
      ASSERT_EQ(probe["streams"].size(), 1u) << compact(probe);  // silent
      EXPECT_EQ(probe["streams"][0]["codec_type"], "video");
    } else {
      // Four members are the JSON files alone. With no proxy to make there is a single event, the
      // finished pack.
      EXPECT_EQ(testing::python_zip_listing(package)["members"].size(), 4u);
      EXPECT_EQ(p.job_events(),
                std::vector<Json>{parse(R"({"project": "night-train", "kind": "export", "stage": "pack", "done": 1.0})")});
    }
  }
}

TEST(RolesOut, AFailedProxyLeavesNothingBehind) {
  // A tool that cannot start, and a picture the real tool cannot read.
  for (const bool real_tool : {false, true}) {
    SCOPED_TRACE(real_tool ? "no film in picture.mp4" : "no tool");
    StudioProject p("film", real_tool);
    // The file has to exist, or the command would pack without a picture and not reach the proxy.
    // Its text makes the real tool find no video, while the missing tool fails at its start.
    p.write("picture.mp4", "not a film");
    fs::create_directories(p.out());
    // An earlier package stands at the chosen path. A failed run has to leave its bytes as they
    // are, so the target may be replaced only once the new package is complete.
    std::ofstream(p.out() / "r.dubdesk") << "earlier";
    p.harness.dialogs.answer(p.out() / "r.dubdesk");
    const Json reply = p.call("exchange_roles_out", roles_args(opts(true, true)));
    ASSERT_TRUE(reply.contains("err")) << compact(reply);
    EXPECT_EQ(reply["err"]["code"], real_tool ? "media.noVideo" : "ffmpeg.spawn");
    EXPECT_EQ(folder_names(p.out()), (std::set<std::string>{"r.dubdesk"}));
    EXPECT_EQ(read_bytes(p.out() / "r.dubdesk"), "earlier");
  }
}

TEST(RolesOut, RefusalsBeforeAndAfterTheDialog) {
  Json many = Json::array();
  for (int i = 0; i < 65; ++i) many.push_back("A");
  struct Case {
    std::string name;
    Json opts;
    std::string title;
    bool answer;  // the dialog would answer
    std::size_t dialogs;
    std::string reply;
  };
  // Only the roles are exchanged and the other options stay valid, so a refusal can come from the
  // roles alone.
  auto with_roles = [](Json roles) {
    Json o = opts(false, false);
    o["roles"] = std::move(roles);
    return o;
  };
  // The count of dialogs shows where each check stands. Roles, lines and the title are refused
  // before the user is asked for a file, while the pre-roll is checked after the answer.
  // Cancelling is no error: it replies with a null result.
  const std::vector<Case> cases = {
      {"no roles", with_roles(Json::array()), "t", true, 0, R"({"err":{"code":"exchange.noRoles"}})"},
      {"65 roles", with_roles(many), "t", true, 0, R"({"err":{"code":"exchange.noRoles"}})"},
      {"a role twice", with_roles({"A", "A"}), "t", true, 0, R"({"err":{"code":"exchange.noRoles"}})"},
      {"an unknown role", with_roles({"A", "Z"}), "t", true, 0, R"({"err":{"code":"exchange.noRoles"}})"},
      {"only cut lines", with_roles({"D"}), "t", true, 0, R"({"err":{"code":"exchange.noLines"}})"},
      {"a title of two lines", opts(false, false), "a\nb", true, 0,
       R"({"err":{"code":"request.invalid","params":{"detail":"a dialog title is one line of up to 120 characters"}}})"},
      {"a cancelled dialog", opts(false, false), "t", false, 1, R"({"ok":null})"},
      {"pre-roll past 60", opts(false, false, 60.0001), "t", true, 1,
       R"({"err":{"code":"request.invalid","params":{"detail":"pre-roll is 0 to 60 s"}}})"},
      {"pre-roll below 0", opts(false, false, -1), "t", true, 1,
       R"({"err":{"code":"request.invalid","params":{"detail":"pre-roll is 0 to 60 s"}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StudioProject p("film", false);
    fs::create_directories(p.out());
    const std::string record = read_bytes(p.project() / "project.json");
    if (c.answer) {
      // An answer is ready even where no dialog is expected, so a check that let the request
      // through would go on to write a package, and the empty folder below would give it away.
      p.harness.dialogs.answer(p.out() / "r.dubdesk");
    } else {
      p.harness.dialogs.cancel();
    }
    EXPECT_EQ(compact(p.call("exchange_roles_out", roles_args(c.opts, c.title))), c.reply);
    EXPECT_EQ(p.harness.dialogs.requests().size(), c.dialogs);
    EXPECT_TRUE(folder_names(p.out()).empty());
    EXPECT_EQ(read_bytes(p.project() / "project.json"), record);  // no uid was added
    EXPECT_TRUE(p.job_events().empty());
  }
}

TEST(RolesOut, PrerollsAtTheEdgesPassAndABusyProjectIsRefused) {
  // Both ends of the range are allowed, and 0 is written to the manifest as a real value. Only
  // null leaves the key out.
  for (const Json& preroll : {Json(0), Json(60), Json(nullptr)}) {
    SCOPED_TRACE(compact(preroll));
    StudioProject p("film", false);
    fs::create_directories(p.out());
    p.harness.dialogs.answer(p.out() / "r.dubdesk");
    ASSERT_TRUE(p.call("exchange_roles_out", roles_args(opts(false, false, preroll))).contains("ok"));
    const Json manifest = parse(member(p.out() / "r.dubdesk", "exchange.json"));
    if (preroll.is_null()) {
      EXPECT_FALSE(manifest.contains("preroll"));
    } else {
      EXPECT_EQ(manifest["preroll"], preroll.get<double>());
    }
  }
  StudioProject p("film", false);
  fs::create_directories(p.out());
  // The claim is kept in a local variable so that the project is still taken when the command
  // runs. The refusal has to come before the uid is made, as the last check shows.
  auto claim = claim_project(*p.studio, "night-train");
  ASSERT_TRUE(claim);
  p.harness.dialogs.answer(p.out() / "r.dubdesk");
  EXPECT_EQ(compact(p.call("exchange_roles_out", roles_args(opts(false, false)))),
            R"({"err":{"code":"project.busy"}})");
  EXPECT_TRUE(folder_names(p.out()).empty());
  EXPECT_FALSE(parse(read_bytes(p.project() / "project.json")).contains("uid"));
}

TEST(RolesOut, BlankNamesAndActorsFallBack) {
  // Role C's name and actor are blanks: its name is its id and it has no actor; a role
  // whose lines are all cut adds none but still travels.
  const auto selection = select_roles(studio_script(), {"C", "D"});
  ASSERT_TRUE(selection) << error_text(selection.error());
  // D travels under its own name although it brings no line. The order of the roles is the order
  // asked for.
  EXPECT_EQ(selection->roles, (std::vector<ManifestRole>{{"C", "C", std::nullopt, false},
                                                         {"D", "Dora", std::nullopt, false}}));
  // L4 is the one line left, since those of D are all cut. It is enough for the selection to pass;
  // D alone is refused with exchange.noLines in the test of refusals above.
  ASSERT_EQ(selection->lines.size(), 1u);
  EXPECT_EQ(selection->lines[0].id, "L4");
  EXPECT_EQ(selection->script["roles"].size(), 2u);
  // A null script has no roles, so A counts as unknown and the call returns an error.
  EXPECT_EQ(select_roles(Json(nullptr), {"A"}).error().code, ErrorCode::ExchangeNoRoles);
}

TEST(RolesOut, UidsAreKeptWhenWellFormedAndMadeOtherwise) {
  // Capitals and a uid of three digits are replaced by a new one of 20. Sixteen lowercase hex
  // digits are kept, so a stored uid need not be as long as a new one.
  for (const std::string& stored : {std::string("0123456789ABCDEF0123"), std::string("abc"),
                                    std::string("0123456789abcdef")}) {
    SCOPED_TRACE(stored);
    StudioProject p("film", false);
    Json record = parse(read_bytes(p.project() / "project.json"));
    record["uid"] = stored;
    p.write("project.json", record.dump());
    const auto uid = project_uid(p.project());
    ASSERT_TRUE(uid);
    if (stored == "0123456789abcdef") {
      EXPECT_EQ(*uid, stored);
    } else {
      EXPECT_EQ(uid->size(), 20u);
      EXPECT_EQ(uid->find_first_not_of("0123456789abcdef"), std::string::npos);
    }
    // Kept or made, the uid returned has to be the one in the file, or later packages would carry
    // another.
    EXPECT_EQ(parse(read_bytes(p.project() / "project.json"))["uid"], *uid);
  }
  // The same seed and length give a different uid on each call, so the seed alone does not decide
  // it. The second argument is the number of digits.
  EXPECT_NE(new_uid("seed", 40), new_uid("seed", 40));
  EXPECT_EQ(new_uid("seed", 12).size(), 12u);
}

// Eight processes packing roles of a project without a uid at once: one uid for all, the
// one project.json keeps.
TEST(RolesOut, EightProcessesMakingTheUidAtOnceAgreeOnOne) {
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    // Each round needs a fresh project: once a uid is stored, the processes would only read it and
    // there would be no race to test.
    StudioProject p("film", false);
    const std::vector<std::string> uids = testing::forked_runs(8, [&](int) {
      auto uid = project_uid(p.project());
      // A failure comes back as its text, which cannot equal the stored uid, so the comparison
      // below fails and shows the reason.
      return uid ? *uid : error_text(uid.error());
    });
    ASSERT_EQ(uids.size(), 8u);
    // The file is read after the runs have returned their results, so it holds the uid that was
    // kept. A process that returned its own losing uid would differ from it.
    const Json record = parse(read_bytes(p.project() / "project.json"));
    for (const std::string& uid : uids) EXPECT_EQ(uid, record["uid"]);
  }
}

}  // namespace
}  // namespace dubdesk::exchange_test
