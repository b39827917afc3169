// preview_edit and render_edit as the shell calls them: the strict edit decoder, the
// stored edit takes and the preview cache.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio_file/parse.hpp"
#include "audio_file/samples.hpp"
#include "core/files.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "process/edit_preview.hpp"
#include "process/edit_text.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"
#include "support/temp_folder.hpp"
#include "takes/take_store_fixture.hpp"
#include "takes/text_key.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// Makes a take whose sample values climb and start over after 480 samples, so that moved audio can
// be noticed. The command tests send preview_edit and render_edit as JSON through the invoke
// harness against a project on disk, then check the reply, the takes folder, the session table or
// the preview cache. A rendered edit becomes a new numbered take with its own table entry, while a
// preview is a cache file named after the take and its edit list. The edit-list text and the
// preview name also have tests of their own.
std::vector<float> ramp_samples(std::size_t n) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) x[i] = static_cast<float>(i % 480) / 1000.0F;
  return x;
}

struct EditCommands : ::testing::Test {
  EditCommands() {
    studio = testing::folder_studio(project.temp.path());
    testing::write_project_record(project.temp.path(), "film-1");
    project.temp.write(project.folder() / "script.json",
                       R"({"lines":[{"id":"L1","text":"Hello there"},{"id":"L2","text":"Bye"}],)"
                       R"("revisions":[{"rev":2},{"rev":9}]})");
    fs::create_directories(project.takes());
    project.temp.write(project.takes() / "L1-t1.wav", encode_wav24(ramp_samples(48000), 48000));
    // Revision 4 appears nowhere in the script and the key is a plain marker value, so a test can
    // tell inherited metadata from values worked out anew.
    EXPECT_TRUE(write_json_pretty(
        project.folder() / "session.json",
        {{"lines", Json::object()},
         {"takes", {{"L1-t1.wav", {{"textKey", "00000000000000aa"}, {"rev", 4}, {"variant", "full"}}}}}}));
    harness.state().manage(studio);
  }
  // Adds the project id to its own copy of the arguments and returns the reply object, which holds
  // the result under "ok" or the code and parameters under "err".
  Json call(const std::string& name, Json args) {
    args["id"] = "film-1";
    return testing::reply_json(harness.invoke(name, std::move(args)));
  }
  Json table() const {
    return read_json_file(project.folder() / "session.json").value().value()["takes"];
  }
  std::vector<float> take_samples(const std::string& name) const {
    const std::string bytes = read_existing_file(project.takes() / name).value();
    // The span only views the bytes, so the string must stay alive until the samples are decoded.
    const auto image = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return wav_samples_f32(image, parse_wav(image).value());
  }
  fs::path cache() const { return project.folder() / "processed" / "preview" / ".cache"; }

  // Declared first and so destroyed last: the temporary folder outlives the studio and harness
  // members.
  takes_test::Project project;
  std::shared_ptr<Studio> studio;
  testing::InvokeHarness harness;
};

// Edit times refer to the uncut take: the gain at 0.5 s is not shifted by the 0.25 s removed
// before it.
const Json kCutHead = parse(R"([{"op":"cut","from":0,"to":0.25},{"op":"gain","from":0.5,"to":0.6,"db":-6}])");

TEST_F(EditCommands, RenderEditStoresAnEditTakeOfTheSameLine) {
  const Json reply = call("render_edit", {{"take", "L1-t1.wav"}, {"edits", kCutHead}, {"origin", 10.0}});
  ASSERT_TRUE(reply.contains("ok")) << reply;
  const Json& saved = reply["ok"];
  EXPECT_EQ(saved["file"], "L1-t2.wav");
  EXPECT_EQ(saved["seconds"], 0.75);
  const Json& meta = saved["meta"];
  // The origin 10.0 is the film time of the uncut take's start, so removing 0.25 s from the head
  // moves the start to 10.25.
  EXPECT_EQ(meta["filmStart"], 10.25);
  EXPECT_EQ(meta["rate"], 48000);
  EXPECT_EQ(meta["clock"], "none");
  EXPECT_EQ(meta["kind"], "edit");
  EXPECT_EQ(meta["source"], "L1-t1.wav");
  EXPECT_EQ(meta["edits"], parse(R"([{"op":"cut","from":0.0,"to":0.25},)"
                                 R"({"op":"gain","from":0.5,"to":0.6,"db":-6.0}])"));
  // Key, revision and variant come from the source take's session entry, because the line stays
  // the same.
  EXPECT_EQ(meta["textKey"], "00000000000000aa");
  EXPECT_EQ(meta["rev"], 4);
  EXPECT_EQ(meta["variant"], "full");
  EXPECT_EQ(meta["digest"].get<std::string>().size(), 40u);
  EXPECT_EQ(table()["L1-t2.wav"], meta);
  const std::vector<float> stored = take_samples("L1-t2.wav");
  // 48000 samples less the 12000 cut from the head; the gain does not change the length.
  ASSERT_EQ(stored.size(), 36000u);
  EXPECT_NEAR(stored[0], ramp_samples(48000)[12000], 1e-6);
  // The edited take is unchanged, and no incoming file is left.
  EXPECT_EQ(read_existing_file(project.takes() / "L1-t1.wav").value(),
            encode_wav24(ramp_samples(48000), 48000));
  EXPECT_EQ(testing::folder_names(project.takes()),
            (std::set<std::string>{"L1-t1.wav", "L1-t2.wav"}));
}

TEST_F(EditCommands, RenderEditToAnotherLineTakesThatLinesKeyAndNumbering) {
  // This take has no session entry, yet its file alone makes the next take of the line number 2.
  project.temp.write(project.takes() / "L2-t1.wav", encode_wav24(ramp_samples(4800), 48000));
  const Json reply = call("render_edit", {{"take", "L1-t1.wav"}, {"edits", Json::array()},
                                          {"origin", 3.5}, {"to", "L2"}});
  ASSERT_TRUE(reply.contains("ok")) << reply;
  const Json& meta = reply["ok"]["meta"];
  EXPECT_EQ(reply["ok"]["file"], "L2-t2.wav");
  EXPECT_EQ(meta["textKey"], text_key(parse(R"({"id":"L2","text":"Bye"})"), std::nullopt));
  // Revision 9 is the last in the script, not the source take's 4, since the audio now belongs to
  // another line's text.
  EXPECT_EQ(meta["rev"], 9);
  EXPECT_FALSE(meta.contains("source"));
  EXPECT_FALSE(meta.contains("edits"));
  EXPECT_FALSE(meta.contains("variant"));
  EXPECT_EQ(meta["filmStart"], 3.5);
  EXPECT_EQ(take_samples("L2-t2.wav"), take_samples("L1-t1.wav"));

  // "to" naming the take's own line keeps the source and an empty list.
  const Json same = call("render_edit", {{"take", "L1-t1.wav"}, {"edits", Json::array()},
                                         {"origin", 0.0}, {"to", "L1"}});
  ASSERT_TRUE(same.contains("ok")) << same;
  EXPECT_EQ(same["ok"]["meta"]["source"], "L1-t1.wav");
  EXPECT_EQ(same["ok"]["meta"]["edits"], Json::array());

  EXPECT_EQ(call("render_edit", {{"take", "L1-t1.wav"}, {"edits", Json::array()}, {"origin", 0.0},
                                 {"to", "L9"}}),
            takes_test::refused(ErrorCode::TakeLineMissing));
}

TEST_F(EditCommands, RequestChecksComeFirstAndStoreNothing) {
  struct Case {
    Json args;
    Json answer;
  };
  const auto invalid = [](const std::string& detail) {
    return takes_test::refused(ErrorCode::RequestInvalid, detail);
  };
  // L2 is now gone from the script and L3 has a line but no take file, which separates a missing
  // line from a missing take.
  project.temp.write(project.folder() / "script.json",
                     R"({"lines":[{"id":"L1","text":"Hello there"},{"id":"L3"}]})");
  // Both commands must give the same answer to each bad request. An empty list is refused here
  // because no other line is named, and the end at 1.002 s lies 2 ms past a 1 s take, over the 1
  // ms allowed.
  for (const Case& c : std::vector<Case>{
           {{{"take", "L1-t1.WAV"}, {"edits", kCutHead}}, invalid("bad take name")},
           {{{"take", "L2-t1.wav"}, {"edits", kCutHead}}, takes_test::refused(ErrorCode::TakeLineMissing)},
           {{{"take", "L1-t1.wav"}, {"edits", Json::array()}}, invalid("no edits")},
           {{{"take", "L1-t1.wav"}, {"edits", parse(R"([{"op":"gain","from":0,"to":1,"db":30}])")}},
            invalid("edit gain: 30 outside -48..24")},
           {{{"take", "L3-t1.wav"}, {"edits", kCutHead}},
            Json{{"err", {{"code", "take.missing"}, {"params", {{"take", "L3-t1.wav"}}}}}}},
           {{{"take", "L1-t1.wav"}, {"edits", parse(R"([{"op":"mute","from":0.5,"to":1.002}])")}},
            Json{{"err", {{"code", "edit.beyondEnd"},
                          {"params", {{"from", 0.5}, {"to", 1.002}, {"seconds", 1.0}}}}}}},
       }) {
    // The origin goes into a copy for render_edit, so preview_edit gets the arguments without it.
    Json render = c.args;
    render["origin"] = 0.0;
    EXPECT_EQ(call("render_edit", render), c.answer) << c.args;
    EXPECT_EQ(call("preview_edit", c.args), c.answer) << c.args;
  }
  EXPECT_EQ(testing::folder_names(project.takes()), (std::set<std::string>{"L1-t1.wav"}));
}

TEST_F(EditCommands, TheDecoderRefusesEditsOfTheWrongShape) {
  // In order: a field the op does not have, a missing field, an op in the wrong case, no op, a
  // number as text, an unknown field, and an object in place of the list.
  for (const char* edits : {R"([{"op":"cut","from":0,"to":1,"db":-3}])",
                            R"([{"op":"gain","from":0,"to":1}])",
                            R"([{"op":"Gain","from":0,"to":1,"db":-3}])",
                            R"([{"from":0,"to":1}])",
                            R"([{"op":"mute","from":"0","to":1}])",
                            R"([{"op":"mute","from":0,"to":1,"label":"x"}])",
                            R"({"op":"mute","from":0,"to":1})"}) {
    const Json reply = call("preview_edit", {{"take", "L1-t1.wav"}, {"edits", parse(edits)}});
    ASSERT_TRUE(reply.contains("err")) << edits;
    EXPECT_NE(compact(reply).find("edits"), std::string::npos) << reply;
  }
  // The array form of an edit.
  const Json array_form = call("preview_edit", {{"take", "L1-t1.wav"},
                                                {"edits", parse(R"([["gain",0.1,0.2,-3]])")}});
  // Values stand by position in this form: op, from, to, then db for a gain.
  EXPECT_TRUE(array_form.contains("ok")) << array_form;
}

TEST(EditText, EditListsAreWrittenCompactWithTheirVariantsFields) {
  // The initialisers follow the struct's order, db before lo and hi, while the written heal puts
  // lo and hi first. A cut leaves out db, and a gain leaves out the band limits.
  const std::vector<Edit> edits = {{EditOp::Gain, 0.5, 1.25, -6, 0, 0},
                                   {EditOp::Cut, 3, 3.5, 0, 0, 0},
                                   {EditOp::Heal, 1, 2, -12, 4000, 8000}};
  EXPECT_EQ(edits_json(edits).value(),
            R"([{"op":"gain","from":0.5,"to":1.25,"db":-6.0},{"op":"cut","from":3.0,"to":3.5},)"
            R"({"op":"heal","from":1.0,"to":2.0,"lo":4000.0,"hi":8000.0,"db":-12.0}])");
  EXPECT_EQ(edits_json({}).value(), "[]");
}

TEST_F(EditCommands, APreviewIsReusedWhileTakeAndListStayTheSame) {
  const Json edits = parse(R"([{"op":"gain","from":0.1,"to":0.2,"db":-6}])");
  const Json first = call("preview_edit", {{"take", "L1-t1.wav"}, {"edits", edits}});
  ASSERT_TRUE(first.contains("ok")) << first;
  const std::string path = first["ok"];
  ASSERT_TRUE(path.starts_with(".cache/L1-t1.e")) << path;
  EXPECT_EQ(path.size(), std::string(".cache/L1-t1.e").size() + 10 + 4);
  const fs::path file = project.folder() / "processed" / "preview" / path;
  ASSERT_TRUE(is_existing_file(file));
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(1);
  // Making the file an hour old lets the test see that reuse renews its time. Without that, a
  // preview still in use would count as old when the cache drops its oldest files.
  fs::last_write_time(file, old_time);
  EXPECT_EQ(call("preview_edit", {{"take", "L1-t1.wav"}, {"edits", edits}}), first);
  EXPECT_GT(fs::last_write_time(file), old_time + std::chrono::minutes(30));

  // Another number, another order, or a changed take file each give another name.
  const Json changed = parse(R"([{"op":"gain","from":0.1,"to":0.2,"db":-6.5}])");
  // This list and the swapped one hold the same edits in opposite order and must not share a name.
  const Json two = parse(R"([{"op":"mute","from":0.3,"to":0.4},{"op":"gain","from":0.1,"to":0.2,"db":-6}])");
  const Json swapped = parse(R"([{"op":"gain","from":0.1,"to":0.2,"db":-6},{"op":"mute","from":0.3,"to":0.4}])");
  std::set<std::string> names = {path};
  for (const Json& list : {changed, two, swapped}) {
    names.insert(call("preview_edit", {{"take", "L1-t1.wav"}, {"edits", list}})["ok"]);
  }
  // One more sample changes the file's size as well, so the difference does not rest on the
  // timestamp alone.
  project.temp.write(project.takes() / "L1-t1.wav", encode_wav24(ramp_samples(48001), 48000));
  names.insert(call("preview_edit", {{"take", "L1-t1.wav"}, {"edits", edits}})["ok"]);
  EXPECT_EQ(names.size(), 5u);
}

TEST_F(EditCommands, TheCacheKeepsTheNewest24Previews) {
  fs::create_directories(cache());
  // This file and the text file are not previews, so clearing out the cache must neither count nor
  // delete them.
  project.temp.write(cache() / ".hidden.wav", "x");
  project.temp.write(cache() / "notes.txt", "x");
  std::vector<std::string> paths;
  // The 25 lists differ in their times and are one more than the cache keeps, so one file has to
  // go.
  for (int i = 0; i < 25; ++i) {
    const Json edits = Json::array({{{"op", "mute"}, {"from", 0.01 * i}, {"to", 0.01 * i + 0.005}}});
    const Json reply = call("preview_edit", {{"take", "L1-t1.wav"}, {"edits", edits}});
    ASSERT_TRUE(reply.contains("ok")) << reply;
    paths.push_back(reply["ok"]);
    // Each preview a little older than the next, whatever the clock's resolution.
    fs::last_write_time(project.folder() / "processed" / "preview" / paths.back(),
                        fs::file_time_type::clock::now() - std::chrono::minutes(30 - i));
  }
  const auto names = testing::folder_names(cache());
  // The first preview was dated 30 minutes back and is the oldest; the second, at 29 minutes,
  // stays.
  EXPECT_FALSE(names.contains(fs::path(paths.front()).filename().string()));
  EXPECT_TRUE(names.contains(fs::path(paths[1]).filename().string()));
  EXPECT_TRUE(names.contains(".hidden.wav"));
  EXPECT_TRUE(names.contains("notes.txt"));
  EXPECT_EQ(names.size(), 24u + 2u);
}

TEST(EditPreviewName, StemsLoseEveryTrailingWavEnding) {
  EXPECT_EQ(edit_preview_name("L12-t3.wav", "10:20", "[]").substr(0, 8), "L12-t3.e");
  // Endings are stripped repeatedly, so both names give the stem L12-t3 and the same preview.
  EXPECT_EQ(edit_preview_name("L12-t3.wav.wav", "10:20", "[]"),
            edit_preview_name("L12-t3.wav", "10:20", "[]"));
  EXPECT_NE(edit_preview_name("L12-t3.wav", "10:21", "[]"),
            edit_preview_name("L12-t3.wav", "10:20", "[]"));
}

}  // namespace
}  // namespace dubdesk
