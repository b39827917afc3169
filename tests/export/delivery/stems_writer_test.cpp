// The delivery writer filling a staging folder from real cue renders made by the tool.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "export/delivery/stems_writer.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

using Step = std::tuple<std::uint64_t, std::uint64_t, std::string>;

// A project with three processed cues (quiet lead-in and tail around a tone) and two takes,
// and everything a DeliveryContext borrows.
class StemsWriterTest : public ::testing::Test {
 protected:
  // Each cue is rendered as 24-bit at 48000 Hz, while the one take is 16-bit at 44100 Hz. L1 and
  // L2 share role R1 and are planned under voices/R1/; L3 has no role, so its file sits directly
  // under voices/ and the tests cover both path shapes.
  void SetUp() override {
    tool_ = test::real_ffmpeg();
    ASSERT_FALSE(tool_.empty());
    fs::create_directories(staging_);
    fs::create_directories(destination_);
    for (const char* name : {"c1.wav", "c2.wav", "c3.wav"}) tone(processed_ / name, "pcm_s24le", 48000);
    tone(project_ / "takes" / "L1_t1.wav", "pcm_s16le", 44100);
    bwf_ = {staging_, 48000, "proj", "2025-03-01T09:05:07Z", tool_};
    line_files_ = {staging_, processed_, options_, tool_};
    const ScriptRole anna{"R1", "Anna", "Kate"};
    for (int i = 1; i <= 3; ++i) {
      PlanFile file;
      file.line = "L" + std::to_string(i);
      // L3 is left without a role on purpose: its missing folder level and the "-" in its
      // description are checked later.
      if (i < 3) file.role = anna;
      file.take = file.line + "_t1.wav";
      file.cue_file = "c" + std::to_string(i) + ".wav";
      file.path = i < 3 ? "voices/R1/" + file.line + ".wav" : "voices/" + file.line + ".wav";
      file.lines_path = "lines/" + file.line + ".wav";
      file.text = "text " + file.line;
      // Neighbouring windows overlap: L1 gets 10 to 30, L2 gets 20 to 40 and L3 gets 30 to 50.
      file.voice = {i * 10, i * 10 + 20};
      files_.push_back(file);
    }
  }

  // Makes 0.4 s of sound: a 440 Hz sine at half amplitude from 0.1 s to 0.3 s, with silence around
  // it. The commas inside the expression are escaped because a bare comma would end the filter in
  // the graph syntax. The function returns void because a fatal gtest assertion needs that.
  void tone(const fs::path& file, const char* codec, int rate) {
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(FfmpegRun(tool_, {"-y", "-v", "error", "-f", "lavfi", "-i",
                                  "aevalsrc=if(between(t\\,0.1\\,0.3)\\,0.5*sin(2*PI*440*t)\\,0):s=" +
                                      std::to_string(rate) + ":d=0.4",
                                  "-c:a", codec, file.string()})
                    .run());
  }

  // To be called before write(). L1's raw take is the file SetUp rendered; L2's is a copy of the
  // processed c2.wav made here. L1 carries a role and L2 none, which gives one path below
  // raw/R1/alt/ and one directly below raw/.
  void add_raw_takes() {
    options_.raw = true;
    fs::copy_file(processed_ / "c2.wav", project_ / "takes" / "L2_c1.wav");
    raw_takes_ = {{"L1", files_[0].role, "L1_t1.wav", "raw/R1/alt/L1_t1.wav", false, false, 2, std::nullopt, ""},
                  {"L2", std::nullopt, "L2_c1.wav", "raw/L2_c1.wav", true, false, {}, -480, ""}};
  }

  Status write() {
    // Tests change options_ after SetUp has filled line_files_, so the two are brought in step
    // before each write. Without this a test's lines or trim setting would not reach the line file
    // settings.
    line_files_.options = options_;
    const DeliveryContext context{options_, files_, raw_takes_, progress_, staging_, destination_, bwf_,
                                  processed_, line_files_, project_, 25.0, timecode_, options_.raw,
                                  "proj", project_doc_, "2025-03-01T09:05:07Z", 1, "{role}_{line}",
                                  cues_, script_, roles_, missing_};
    return write_stems_package(context);
  }

  // Every file below the staging folder by its relative path, with its bytes.
  std::map<std::string, std::string> staged() const {
    std::map<std::string, std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(staging_)) {
      if (entry.is_regular_file()) {
        // The generic form uses forward slashes, so the keys match the literals in the tests on
        // any platform.
        found[fs::relative(entry.path(), staging_).generic_string()] = testing::read_bytes(entry.path());
      }
    }
    return found;
  }

  // Declared before the paths below because members are initialised in order of declaration:
  // project_ is built from dir_, and processed_ from project_.
  testing::TempFolder dir_;
  fs::path tool_;
  fs::path project_ = dir_ / "project";
  fs::path processed_ = project_ / "processed";
  fs::path staging_ = dir_ / "dest" / ".proj.export-1";
  fs::path destination_ = dir_ / "dest";
  PackageOptions options_;
  std::vector<PlanFile> files_;
  std::vector<RawTake> raw_takes_;
  std::vector<Step> steps_;
  // Records each report and lets the writer go on. The stage is copied into a string because a
  // view may not outlive the call.
  DeliveryProgress progress_ = [this](std::uint64_t done, std::uint64_t total, std::string_view stage) {
    steps_.emplace_back(done, total, std::string(stage));
    return Status{};
  };
  BwfSettings bwf_;
  LineFileSettings line_files_;
  Timecode timecode_{{25, 1}, 25, false};
  Json project_doc_ = nullptr;
  Json cues_ = Json::object();
  Json script_ = Json::object();
  RoleMap roles_;
  std::vector<std::string> missing_;
};

TEST_F(StemsWriterTest, ProgressCountsOneStepPerFileWithoutLines) {
  ASSERT_TRUE(write());
  // One report comes before each file with the count done so far, and a last one with an empty
  // stage closes the run. The sheets, subtitles and manifest are not counted, so the total is 3
  // although seven files are written.
  EXPECT_EQ(steps_, (std::vector<Step>{{0, 3, "L1"}, {1, 3, "L2"}, {2, 3, "L3"}, {3, 3, ""}}));
  std::set<std::string> names;
  for (const auto& [name, bytes] : staged()) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"voices/R1/L1.wav", "voices/R1/L2.wav", "voices/L3.wav",
                                          "cue-sheet.csv", "voice.srt", "voice.vtt", "manifest.json"}));
  EXPECT_FALSE(fs::exists(staging_ / "raw"));
  // The description's second word is the role, "-" without one.
  EXPECT_NE(staged()["voices/L3.wav"].find("L3 - L3_t1.wav"), std::string::npos);
  EXPECT_NE(staged()["voices/R1/L1.wav"].find("L1 R1 L1_t1.wav"), std::string::npos);
}

TEST_F(StemsWriterTest, LinesTakeTwoStepsAndRawTakesFollow) {
  options_.lines = true;
  add_raw_takes();
  ASSERT_TRUE(write());
  // The total is 3 files times 2 steps plus 2 raw takes, which makes 8. The count therefore rises
  // by two per line up to 6, then by one per raw take, and a raw take is reported under its line's
  // id, so L1 and L2 appear twice.
  EXPECT_EQ(steps_, (std::vector<Step>{{0, 8, "L1"}, {2, 8, "L2"}, {4, 8, "L3"}, {6, 8, "L1"},
                                       {7, 8, "L2"}, {8, 8, ""}}));
  const auto files = staged();
  for (const char* name : {"lines/L1.wav", "lines/L2.wav", "lines/L3.wav", "raw/R1/alt/L1_t1.wav",
                           "raw/L2_c1.wav", "raw/takes.csv"}) {
    EXPECT_TRUE(files.contains(name)) << name;
  }
  // Line files carry no bext chunk; raw takes do, with their own description.
  EXPECT_EQ(files.at("lines/L1.wav").find("bext"), std::string::npos);
  EXPECT_NE(files.at("raw/R1/alt/L1_t1.wav").find("L1 R1 L1_t1.wav raw"), std::string::npos);
}

// The carried bytes are plain text and no audio, so a line file equal to the fresh one shows that
// it came from the processed cue and not from the carried file. The comparison relies on two
// renders of the same cue giving identical bytes.
TEST_F(StemsWriterTest, CarriedFileIsCopiedAndItsLineFileRenderedAfresh) {
  options_.lines = true;
  ASSERT_TRUE(write());
  const auto fresh = staged();
  // Staging is emptied so that nothing from the first write can pass for output of the second.
  fs::remove_all(staging_);
  fs::create_directories(staging_);
  const std::string previous = "the previous delivery's bytes";
  // The earlier delivery is laid at the file's own relative path below the destination, which is
  // where the copy is taken from.
  dir_.write(destination_ / "voices/R1/L1.wav", previous);
  files_[0].carried = true;
  ASSERT_TRUE(write());
  const auto carried = staged();
  EXPECT_EQ(carried.at("voices/R1/L1.wav"), previous);
  EXPECT_EQ(carried.at("lines/L1.wav"), fresh.at("lines/L1.wav"));
  EXPECT_EQ(carried.at("voices/R1/L2.wav"), fresh.at("voices/R1/L2.wav"));
}

TEST_F(StemsWriterTest, TrimShortensLineFilesAndAloneChangesNothing) {
  ASSERT_TRUE(write());
  const auto plain = staged();
  fs::remove_all(staging_);
  fs::create_directories(staging_);
  options_.trim = true;
  ASSERT_TRUE(write());
  // Trim without lines must leave every staged file the same byte for byte, the manifest included.
  EXPECT_EQ(staged(), plain);
  fs::remove_all(staging_);
  fs::create_directories(staging_);
  options_.lines = true;
  ASSERT_TRUE(write());
  const auto trimmed = staged();
  // 0.4 s with 0.1 s of silence either side keeps 0.2 s of tone and 40 ms of the silence.
  EXPECT_LT(trimmed.at("lines/L1.wav").size(), plain.at("voices/R1/L1.wav").size() * 3 / 4);
}

// The missing source makes the third render fail. The error names the planned path of the file
// being made, not the source, and the write stops there: no sheet or manifest is staged, and
// nothing is left under L3's name.
TEST_F(StemsWriterTest, ThirdRenderFailingNamesItsPathAndKeepsTheFirstTwo) {
  options_.lines = true;
  fs::remove(processed_ / "c3.wav");
  const auto written = write();
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, ErrorCode::FfmpegFailed);
  EXPECT_EQ(written.error().params["file"], "voices/L3.wav");
  std::set<std::string> names;
  for (const auto& [name, bytes] : staged()) names.insert(name);
  EXPECT_EQ(names, (std::set<std::string>{"voices/R1/L1.wav", "voices/R1/L2.wav", "lines/L1.wav",
                                          "lines/L2.wav"}));
  // L3 is reported before its render starts: two lines at two steps each give 4 done out of 6.
  EXPECT_EQ(steps_.back(), (Step{4, 6, "L3"}));
}

}  // namespace
}  // namespace dubdesk
