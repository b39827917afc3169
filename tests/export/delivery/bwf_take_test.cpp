// Broadcast-wave takes read back by Python's struct module: the bext fields where the file
// says they are, and the samples compared with the cue's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "export/delivery/bwf_take.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// Prints the file's form, its bext fields and its samples as one JSON object.
constexpr const char* kReader = R"(import json, struct, sys
b = open(sys.argv[1], 'rb').read()
assert b[:4] == b'RIFF' and b[8:12] == b'WAVE'
out = {}
i = 12
while i + 8 <= len(b):
    cid, size = struct.unpack('<4sI', b[i:i + 8])
    body = b[i + 8:i + 8 + size]
    if cid == b'fmt ':
        tag, ch, rate, _, _, bits = struct.unpack('<HHIIHH', body[:16])
        out['channels'], out['rate'], out['bits'] = ch, rate, bits
    elif cid == b'bext':
        text = lambda a, n: body[a:a + n].split(b'\0')[0].decode('utf-8')
        out['description'] = text(0, 256)
        out['originator'] = text(256, 32)
        out['reference'] = text(288, 32)
        out['date'] = text(320, 10)
        out['time'] = text(330, 8)
        out['time_reference'] = struct.unpack('<Q', body[338:346])[0]
    elif cid == b'data':
        out['samples'] = [int.from_bytes(body[k:k + 3], 'little', signed=True)
                          for k in range(0, len(body) - 2, 3)]
    i += 8 + size + (size & 1)
json.dump(out, open(sys.argv[2], 'w'))
)";

// Fixture for the take tests: a real ffmpeg, a temporary folder holding the Python reader, and
// settings whose staging folder receives the takes. A test makes an input with make_input, writes
// a take under staging and passes it to read_back, so the checks rest on the bytes of the file and
// not on the code that wrote it.
class BwfTakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = test::real_ffmpeg();
    // A missing ffmpeg fails the test instead of skipping it, and a fatal failure in SetUp keeps
    // the test body from running.
    ASSERT_FALSE(tool_.empty());
    settings_.staging = dir_ / "staging";
    fs::create_directories(settings_.staging);
    // 25 frames at 25 per second put film zero at one second, or 48000 samples, which is the time
    // reference expected for a take starting at 0.
    settings_.origin_offset = origin_offset_samples({{25, 1}, 25, false});
    settings_.originator_reference = "proj42";
    settings_.created = "2025-03-01T09:05:07Z";
    settings_.ffmpeg = tool_;
    dir_.write(dir_ / "read.py", kReader);
  }

  // A tone of `samples` frames in the given rate and sample format.
  fs::path make_input(const std::string& name, int rate, const std::string& codec, int samples) {
    const fs::path file = dir_ / name;
    // The pitch rises with time, so a cut at the wrong end shows in the samples. A steady 200 Hz
    // tone at 48000 would repeat after 240 samples, and removing 4800 from either end would leave
    // the same values. The source has no end of its own; atrim stops it.
    const auto made =
        FfmpegRun(tool_, {"-y", "-v", "error", "-f", "lavfi", "-i",
                          "aevalsrc=0.5*sin(2*PI*(200+900*t)*t):s=" + std::to_string(rate), "-af",
                          "atrim=end_sample=" + std::to_string(samples), "-c:a", codec,
                          file.string()})
            .run();
    EXPECT_TRUE(made) << (made ? "" : error_text(made.error()));
    return file;
  }

  // The paths are in single quotes so that spaces survive the shell. The next call overwrites
  // read.json, so it is parsed before returning.
  Json read_back(const fs::path& file) {
    const fs::path json = dir_ / "read.json";
    const std::string command =
        "/usr/bin/python3 '" + (dir_ / "read.py").string() + "' '" + file.string() + "' '" + json.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return Json::parse(testing::read_bytes(json));
  }

  testing::TempFolder dir_;
  fs::path tool_;
  BwfSettings settings_;
};

// Both ways of writing one cue (in process for an input already in the delivered form,
// and the tool's argument list) give the same fields and the cue's samples after the cut.
TEST_F(BwfTakeTest, FieldsAndSamplesAgreeBothWaysForEveryStart) {
  const fs::path cue = make_input("cue.wav", 48000, "pcm_s24le", 9600);
  const auto cue_samples = read_back(cue)["samples"].get<std::vector<std::int64_t>>();
  // The cut below moves an iterator by up to 4800, so a short input must stop the test first.
  ASSERT_EQ(cue_samples.size(), 9600u);
  struct Case {
    std::int64_t start;
    std::uint64_t time_reference;
    std::size_t cut;
  };
  // Starts count samples from film zero, which lies at 48000, so a start of 48000 gives 96000. A
  // start of -4800 falls before the film: the first 4800 samples go, the reference stays 48000,
  // and 4800 of the 9600 samples remain.
  for (const Case& c : std::vector<Case>{{0, 48000, 0}, {-4800, 48000, 4800}, {48000, 96000, 0}}) {
    SCOPED_TRACE(c.start);
    // Nothing here creates voices/hero, so write_bwf_take has to make the folders. ffmpeg makes
    // none, so tool.wav goes directly into staging.
    const fs::path own = "voices/hero/own.wav";
    ASSERT_TRUE(write_bwf_take(settings_, cue, own, c.start, "Hello \"there\""));
    const fs::path tool_file = "tool.wav";
    ASSERT_TRUE(FfmpegRun(tool_, bwf_take_args(settings_, cue, tool_file, c.start, "Hello \"there\"")).run());
    const Json expected_samples(std::vector<std::int64_t>(cue_samples.begin() + c.cut, cue_samples.end()));
    for (const fs::path& file : {own, tool_file}) {
      SCOPED_TRACE(file);
      const Json got = read_back(settings_.staging / file);
      EXPECT_EQ(got["rate"], 48000);
      EXPECT_EQ(got["channels"], 1);
      EXPECT_EQ(got["bits"], 24);
      EXPECT_EQ(got["description"], "Hello \"there\"");
      EXPECT_EQ(got["originator"], "Halvorne Dubdesk");
      EXPECT_EQ(got["reference"], "proj42");
      EXPECT_EQ(got["date"], "2025-03-01");
      EXPECT_EQ(got["time"], "09:05:07");
      EXPECT_EQ(got["time_reference"], c.time_reference);
      // Compared with no tolerance: 24-bit samples at 48000 must come through both ways unchanged.
      EXPECT_EQ(got["samples"], expected_samples);
    }
  }
}

TEST_F(BwfTakeTest, OtherInputsAreConvertedByTheTool) {
  const fs::path take = make_input("take.wav", 44100, "pcm_s16le", 4410);
  // The cut counts samples at the delivered rate. Taken at 44100 instead, it would leave 2010
  // samples, about 2188 after resampling, well outside the tolerance below.
  ASSERT_TRUE(write_bwf_take(settings_, take, "raw.wav", -2400, "raw take"));
  const Json got = read_back(settings_.staging / "raw.wav");
  EXPECT_EQ(got["rate"], 48000);
  EXPECT_EQ(got["channels"], 1);
  EXPECT_EQ(got["bits"], 24);
  EXPECT_EQ(got["time_reference"], 48000);
  EXPECT_EQ(got["description"], "raw take");
  // 0.1 s resampled to about 4800 samples, the first 2400 of them cut.
  EXPECT_NEAR(static_cast<double>(got["samples"].size()), 2400.0, 2.0);
}

TEST_F(BwfTakeTest, ArgumentListCutsOnlyBeforeTheFilm) {
  const Args at_zero = bwf_take_args(settings_, "in.wav", "a/b.wav", 0, "d");
  const Args expected_tail = {"-ar", "48000", "-ac", "1", "-c:a", "pcm_s24le", "-write_bext", "1",
                              "-metadata", "time_reference=48000", "-metadata", "description=d",
                              "-metadata", "originator=Halvorne Dubdesk", "-metadata",
                              "originator_reference=proj42", "-metadata",
                              "origination_date=2025-03-01", "-metadata", "origination_time=09:05:07",
                              (settings_.staging / "a/b.wav").string()};
  // With a start of 0 the list goes from the metadata option straight to -ar, with no filter
  // between. The input need not exist, since the list is built and not run.
  Args expected = {"-y", "-v", "error", "-i", "in.wav", "-map_metadata", "-1"};
  expected.insert(expected.end(), expected_tail.begin(), expected_tail.end());
  EXPECT_EQ(at_zero, expected);
  const Args before = bwf_take_args(settings_, "in.wav", "a/b.wav", -4800, "d");
  ASSERT_GT(before.size(), 8u);
  EXPECT_EQ(before[7], "-af");
  // The resampling comes first so that start_sample counts at 48000. Trimmed first, a 44100 input
  // would lose 4800 / 44100, about 109 ms, instead of 100 ms.
  EXPECT_EQ(before[8], "aresample=48000,atrim=start_sample=4800");
}

TEST_F(BwfTakeTest, FailuresNameTheOutputPath) {
  // An input gone since planning: the tool's failure, with its message.
  const auto vanished = write_bwf_take(settings_, dir_ / "gone.wav", "voices/x.wav", 0, "");
  ASSERT_FALSE(vanished);
  EXPECT_EQ(vanished.error().code, ErrorCode::FfmpegFailed);
  // The error carries the output path as the caller gave it, relative to staging, and not the
  // input that is gone.
  EXPECT_EQ(vanished.error().params["file"], "voices/x.wav");
  EXPECT_FALSE(error_detail(vanished.error()).empty());
  // A file where the folder should be.
  dir_.write(settings_.staging / "blocked", "x");
  const fs::path cue = make_input("cue.wav", 48000, "pcm_s24le", 480);
  const auto blocked = write_bwf_take(settings_, cue, "blocked/y.wav", 0, "");
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().code, ErrorCode::FileWriteFailed);
  EXPECT_EQ(blocked.error().params["file"], "blocked/y.wav");
  EXPECT_FALSE(error_detail(blocked.error()).empty());
  // The failed tool run left its folder and no file.
  EXPECT_EQ(testing::folder_names(settings_.staging), (std::set<std::string>{"blocked", "voices"}));
  EXPECT_TRUE(testing::folder_names(settings_.staging / "voices").empty());
}

}  // namespace
}  // namespace dubdesk
