// The mix view's manifest through the dispatcher: the stored, a sent and a null mix, the
// refusals of a value that is no mix and of a bad cue file, and mix.json left untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "auto/auto_state.hpp"
#include "export/commands.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "library/studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"
#include "support/media_files.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// Opened in binary so that the comparison with kStoredMix is byte for byte.
std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Written to mix.json and later compared with it as raw bytes, so the spacing and the last newline
// count: even saving the same values in another layout would show.
constexpr const char* kStoredMix = R"({
  "v": 1,
  "layout": "stereo",
  "bed": {
    "kind": "original",
    "db": -3.0,
    "mute": false,
    "duck": {"on": true, "depth": 12.0, "attack": 200.0, "hold": 150.0, "release": 500.0, "band": "full"}
  },
  "roles": {"r1": {"db": -1.0, "mute": false, "pan": 0.0}},
  "dialogue": {"db": 0.0},
  "master": {"db": 0.0},
  "clips": {"L1-t1.wav": {"db": 1.0, "fadeIn": 480, "fadeOut": 480}}
}
)";

// A film with two lines, of which only L1 has a cue, behind a real dispatcher. The harness keeps a
// pointer to table_, so table_ is declared before it, and SetUp fills the table before a test
// invokes anything.
class MixManifestCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path tool = test::real_ffmpeg();
    dir_.write(folder_ / "project.json", R"({"id":"film","title":"Film","kind":"video"})");
    dir_.write(folder_ / "script.json", R"({"fps":24,"roles":[{"id":"r1"}],"lines":[{"id":"L1"},{"id":"L2"}]})");
    dir_.write(folder_ / "session.json",
               R"({"lines":{"L1":{"star":"L1-t1.wav"},"L2":{"star":"L2-t1.wav"}}})");
    dir_.write(folder_ / "takes/L1-t1.wav", "");
    dir_.write(folder_ / "takes/L2-t1.wav", "");
    // 48 frames at 24 fps are 2 s, hence the length of 96000 samples. The cue measures -20 LUFS
    // against a voice target of -16, which gives 4 dB; the clip's own 1 dB makes the gain of 5.0
    // expected below.
    dir_.write(folder_ / "film.json", R"({"frames":48,"voiceLufs":-16})");
    dir_.write(folder_ / "mix.json", kStoredMix);
    testing::make_cue_wav(tool, folder_ / "processed/L1.wav", 48000);
    testing::make_picture(tool, folder_ / "picture.mp4", true);
    write_cues("L1.wav");
    harness_.state().manage(std::make_shared<Studio>(dir_ / "settings.json", dir_.path(),
                                                     Result<fs::path>(tool), dir_ / "library"));
    harness_.state().manage(
        std::make_shared<Auto>(dir_ / "models", dir_ / "settings.json", dir_ / "models"));
    install_export(table_);
  }

  // Replaces the whole cue file. The tests vary the date to change the fingerprint and the file
  // name to have it refused.
  void write_cues(const std::string& file, const std::string& created = "2026-01-01") const {
    dir_.write(folder_ / "processed/cues.json",
               R"({"created":")" + created + R"(","cues":[{"line":"L1","take":"L1-t1.wav","file":")" +
                   file + R"(","startSample":24000,"rate":48000,"roleId":"r1","lufs":-20,"voice":[12,24]}]})");
  }

  // The reply holds either "ok" with the manifest or "err" with the refusal.
  Json manifest(Json args) {
    args["id"] = "film";
    return testing::reply_json(harness_.invoke("mix_manifest", std::move(args)));
  }

  testing::TempFolder dir_;
  fs::path folder_ = dir_ / "library/film";
  CommandTable table_;
  testing::InvokeHarness harness_{&table_};
};

TEST_F(MixManifestCommand, PlansTheStoredOrTheSentMixAndWritesNothing) {
  const Json stored = manifest(Json::object());
  ASSERT_TRUE(stored.contains("ok")) << compact(stored);
  const Json& plan = stored["ok"];
  // The stored mix: its clip's gain, fades and role, the ducked bed, the missing line.
  EXPECT_EQ(compact(plan["clips"]),
            R"([{"line":"L1","take":"L1-t1.wav","file":"L1.wav","inputs":"","role":"r1",)"
            R"("start":24000,"len":48000,"gain":5.0,"lane":[],"fadeIn":480,"fadeOut":480,)"
            R"("stale":true,"envStale":false}])");
  EXPECT_EQ(compact(plan["roles"]), R"([{"id":"r1","db":-1.0,"mute":false,"pan":0.0}])");
  // The voice runs over film frames 12 to 24, samples 24000 to 48000. The bed starts down 200 ms
  // (9600) earlier, at 14400, and is 12 dB lower when the voice begins. It holds for 150 ms (7200)
  // after the voice, to 55200, then takes 500 ms (24000) to return, at 79200.
  EXPECT_EQ(compact(plan["bed"]),
            R"({"kind":"original","db":-3.0,"mute":false,"lane":[[14400,0.0],[24000,-12.0],)"
            R"([55200,-12.0],[79200,0.0]]})");
  EXPECT_EQ(plan["length"], 96000);
  EXPECT_EQ(compact(plan["missing"]), R"(["L2"])");
  EXPECT_EQ(compact(plan["stale"]), R"(["L1"])");
  EXPECT_EQ(plan["separation"], "none");
  EXPECT_EQ(plan["fingerprint"].get<std::string>().size(), 40u);
  // The voice range shapes the bed's lane but stays out of the reply.
  EXPECT_EQ(compact(stored).find("voice"), std::string::npos);

  // A null mix and the stored mix sent back must both equal the reply without a mix, fingerprint
  // included.
  EXPECT_EQ(manifest(Json{{"mix", nullptr}}), stored);
  EXPECT_EQ(manifest(Json{{"mix", parse(kStoredMix)}}), stored);

  Json sent = parse(kStoredMix);
  sent["bed"]["db"] = -9.0;
  sent["clips"]["L7-t1.wav"] = parse(R"({"db":0,"fadeIn":0,"fadeOut":0})");  // pruned, not refused
  const Json edited = manifest(Json{{"mix", sent}});
  ASSERT_TRUE(edited.contains("ok")) << compact(edited);
  EXPECT_EQ(edited["ok"]["bed"]["db"], -9.0);
  EXPECT_NE(edited["ok"]["fingerprint"], plan["fingerprint"]);

  // Checked last, after the edited mix was planned too.
  EXPECT_EQ(bytes_of(folder_ / "mix.json"), kStoredMix);
}

TEST_F(MixManifestCommand, FingerprintFollowsTheCuesAndTheBedSource) {
  const Json first = manifest(Json::object());
  ASSERT_TRUE(first.contains("ok")) << compact(first);
  // Asking again with nothing changed must give the same reply, or the differences below would
  // prove nothing.
  EXPECT_EQ(manifest(Json::object()), first);
  write_cues("L1.wav", "2026-01-02");
  const Json recreated = manifest(Json::object());
  EXPECT_NE(recreated["ok"]["fingerprint"], first["ok"]["fingerprint"]);
  {
    // One more byte changes the picture's size. The inner block closes the stream, so the byte is
    // on disk before the next manifest is made.
    std::ofstream grow(folder_ / "picture.mp4", std::ios::binary | std::ios::app);
    grow << '\0';
  }
  // Compared with the reply after the new cues, not with the first, so that only the picture can
  // account for the difference.
  EXPECT_NE(manifest(Json::object())["ok"]["fingerprint"], recreated["ok"]["fingerprint"]);
}

TEST_F(MixManifestCommand, RefusesWhatIsNoMixAndBadCueFiles) {
  Json unknown = parse(kStoredMix);
  unknown["extra"] = 1;
  const Json refused = manifest(Json{{"mix", unknown}});
  ASSERT_TRUE(refused.contains("err")) << compact(refused);
  // rfind from position 0 can match only at the start, so this tests for a prefix and leaves the
  // rest of the parser's message open. A mix of the wrong shape is refused with plain text under
  // "err".
  EXPECT_EQ(refused["err"].get<std::string>().rfind(
                "invalid args `mix` for command `mix_manifest`: unknown field `extra`", 0),
            0u)
      << compact(refused);
  EXPECT_EQ(manifest(Json{{"mix", "stereo"}})["err"].get<std::string>().rfind(
                "invalid args `mix` for command `mix_manifest`: invalid type", 0),
            0u);

  Json loud = parse(kStoredMix);
  // The shape is right and only the value is out of range, so the refusal is an error object with
  // a code instead of a text.
  loud["bed"]["db"] = 100.0;
  EXPECT_EQ(manifest(Json{{"mix", loud}})["err"]["code"], "request.invalid");

  // The name would lead out of the processed folder. The error names the cue file as the invalid
  // one.
  write_cues("../x.wav");
  EXPECT_EQ(compact(manifest(Json::object())),
            R"({"err":{"code":"project.fileInvalid","params":{"file":"cues.json","detail":"bad file name"}}})");
  EXPECT_EQ(bytes_of(folder_ / "mix.json"), kStoredMix);
}

}  // namespace
}  // namespace dubdesk
