// save_room_tone as the shell delivers it: a raw WAV body with the "x-project" header.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <vector>

#include "audio_file/wav24.hpp"
#include "core/files.hpp"
#include "core/time_stamp.hpp"
#include "journal/disk_faults.hpp"
#include "project/project_claim.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using journal_test::DiskCall;
using journal_test::DiskFault;

// A mono 24-bit tone of `frames` frames at 48 kHz.
std::string tone_wav(std::size_t frames, float level) {
  // The length in seconds that a save answers is frames divided by 48000, so 4800 frames give 0.1
  // and 24000 give 0.5. Tones of equal length but different level have different bytes, which is
  // how the tests tell one saved body from another.
  return encode_wav24(std::vector<float>(frames, level), 48000);
}

// The harness's reply to a save that answered these seconds.
Json answered(double seconds) { return Json{{"ok", seconds}}; }

// Each test gets its own temporary folder with one project record, film-1, and a harness that
// manages the studio of that folder. Saves go through the command layer, and their effect is then
// read back from the files on disk.
struct RoomToneSave : ::testing::Test {
  RoomToneSave() : studio(testing::folder_studio(temp.path())) {
    testing::write_project_record(temp.path(), "film-1");
    harness.state().manage(studio);
  }
  fs::path folder() const { return temp / "library" / "film-1"; }

  // Builds the call without sending it, so a test can alter it first or start it in the
  // background. The body is the WAV's bytes as they are, and the project is named in the header
  // alone.
  testing::ShellCall upload(const std::string& wav, std::string project = "film-1") const {
    testing::ShellCall call;
    call.name = "save_room_tone";
    call.body = std::vector<std::uint8_t>(wav.begin(), wav.end());
    call.headers = {{"x-project", std::move(project)}};
    return call;
  }
  Json save(const std::string& wav) { return testing::reply_json(harness.invoke(upload(wav))); }

  // Reads without checking, so a tone must have been saved before this is called.
  std::string current() const { return read_existing_file(folder() / "room-tone.wav").value(); }

  // The files of the project folder that hold a tone, the current one included.
  std::set<std::string> tone_files() const {
    std::set<std::string> names;
    for (const auto& name : testing::folder_names(folder())) {
      if (name.starts_with("room-tone")) names.insert(name);
    }
    return names;
  }
  // Dot files are counted apart from the tones, because a leftover working file would not begin
  // with "room-tone". An empty set shows that a save, successful or refused, left none behind.
  std::set<std::string> hidden_files() const {
    std::set<std::string> names;
    for (const auto& name : testing::folder_names(folder())) {
      if (name.starts_with(".")) names.insert(name);
    }
    return names;
  }

  // The declaration order matters: the studio is built from temp.path(), so temp has to come
  // first. Destruction runs in reverse, so the harness and this pointer to the studio go before
  // the folder.
  testing::TempFolder temp;
  std::shared_ptr<Studio> studio;
  testing::InvokeHarness harness;
};

TEST_F(RoomToneSave, StoresTheBodyAndAnswersItsSeconds) {
  const std::string wav = tone_wav(24000, 0.01F);
  EXPECT_EQ(save(wav), answered(0.5));
  EXPECT_EQ(current(), wav);
  EXPECT_EQ(tone_files(), (std::set<std::string>{"room-tone.wav"}));
  EXPECT_TRUE(hidden_files().empty());
}

TEST_F(RoomToneSave, SavesWithinOneSecondKeepEveryEarlierTone) {
  const std::vector<std::string> tones = {tone_wav(4800, 0.01F), tone_wav(4800, 0.02F),
                                          tone_wav(4800, 0.03F)};
  for (const auto& wav : tones) ASSERT_EQ(save(wav), answered(0.1));
  EXPECT_EQ(current(), tones[2]);
  // Unless the clock passed a second, the two kept tones share a stamp and must both stay.
  std::set<std::string> kept_bodies;
  for (const auto& name : tone_files()) {
    if (name == "room-tone.wav") continue;
    EXPECT_TRUE(name.ends_with(".wav")) << name;
    kept_bodies.insert(read_existing_file(folder() / name).value());
  }
  // Three saves push out two tones: the second save displaces tones[0] and the third displaces
  // tones[1]. The bodies are compared instead of the names, since the stamps in the names depend
  // on the clock.
  EXPECT_EQ(kept_bodies, (std::set<std::string>{tones[0], tones[1]}));
}

TEST_F(RoomToneSave, AKeptNameAlreadyTakenIsNeverReplaced) {
  // Every kept name of this second and the next is taken by an older tone already.
  const auto now = std::chrono::system_clock::now();
  std::vector<fs::path> older;
  // The saves below may run just after the clock has moved to the next second, so both possible
  // stamps are occupied beforehand.
  for (auto at : {now, now + std::chrono::seconds(1)}) {
    older.push_back(folder() / ("room-tone-" + compact_stamp(utc_timestamp_at(at)) + ".wav"));
    // Each file holds its own name as content, so an overwritten or swapped file shows up in the
    // comparison below.
    temp.write(older.back(), "older " + older.back().filename().string());
  }
  ASSERT_EQ(save(tone_wav(4800, 0.01F)), answered(0.1));
  // The first save has no earlier tone to keep. This second one displaces it, and so is the save
  // that needs a kept name and meets the occupied ones.
  ASSERT_EQ(save(tone_wav(4800, 0.02F)), answered(0.1));
  for (const auto& path : older) {
    EXPECT_EQ(read_existing_file(path).value(), "older " + path.filename().string());
  }
  // Four files: the two older ones, the tone of the first save under a name that was still free,
  // and room-tone.wav.
  EXPECT_EQ(tone_files().size(), 4U);
}

TEST_F(RoomToneSave, AFailedFinalRenamePutsTheEarlierToneBack) {
  const std::string earlier = tone_wav(4800, 0.01F);
  ASSERT_EQ(save(earlier), answered(0.1));
  {
    // Only the final rename fails; the earlier tone's way back goes through.
    int renames = 0;
    // The predicate sees the destination of each rename. Because && stops early, renames to other
    // names are neither failed nor counted: the first rename onto room-tone.wav fails, and a
    // second one onto the same name succeeds.
    DiskFault fault(DiskCall::Rename, [&](const fs::path& to) {
      return to.filename() == "room-tone.wav" && ++renames == 1;
    });
    const Json reply = save(tone_wav(9600, 0.02F));
    EXPECT_EQ(reply["err"]["code"], "roomTone.notSaved") << reply.dump();
    EXPECT_EQ(fault.failures(), 1);
  }
  EXPECT_EQ(current(), earlier);
  EXPECT_EQ(tone_files(), (std::set<std::string>{"room-tone.wav"}));
  EXPECT_TRUE(hidden_files().empty());
}

TEST_F(RoomToneSave, RefusalsLeaveTheFolderAlone) {
  const std::string earlier = tone_wav(4800, 0.01F);
  ASSERT_EQ(save(earlier), answered(0.1));
  std::string big = tone_wav(4800, 0.01F);
  // This is 64 MiB plus one byte. The front is still a proper WAV, so the size is what gets the
  // body refused.
  big.resize(67108865, '\0');
  EXPECT_EQ(save(big)["err"]["code"], "roomTone.tooBig");
  // Twelve bytes with the RIFF and WAVE marks in their places but no chunks after them.
  EXPECT_EQ(save("RIFF....WAVE")["err"]["code"], "wav.corrupt");
  EXPECT_EQ(testing::reply_json(harness.invoke(upload(earlier, "missing")))["err"]["code"],
            "project.missing");
  // Without the header the call fails on its arguments, so the reason is looked up in the error's
  // detail and not in its code.
  testing::ShellCall no_header = upload(earlier);
  no_header.headers.clear();
  EXPECT_EQ(testing::reply_json(harness.invoke(no_header))["err"]["params"]["detail"],
            "no header x-project");
  EXPECT_EQ(current(), earlier);
  EXPECT_EQ(tone_files(), (std::set<std::string>{"room-tone.wav"}));
  EXPECT_TRUE(hidden_files().empty());
}

TEST_F(RoomToneSave, WaitsForAClaimThatIsReleased) {
  auto claim = claim_project(*studio, "film-1");
  ASSERT_TRUE(claim);
  std::promise<Json> reply;
  // start() returns while the save is still waiting, and the reply arrives through the callback.
  // The callback holds the promise by reference, so the promise has to outlive the reply.
  harness.start(upload(tone_wav(4800, 0.01F)),
                [&reply](Reply answer) { reply.set_value(testing::reply_json(answer)); });
  auto answer = reply.get_future();
  // Still waiting while the claim is held, so nothing was written yet.
  EXPECT_FALSE(fs::exists(folder() / "room-tone.wav"));
  { auto released = std::move(*claim); }
  // The 30 seconds are an upper bound; the wait ends as soon as the reply is there.
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(answer.get(), answered(0.1));
}

}  // namespace
}  // namespace dubdesk
