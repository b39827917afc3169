// The meter's loudness figures against two independent meters over the same samples:
// libebur128 and the tool's own EBU R 128 meter, padded for its true peak.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "export/loudness_measure.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/loudness.hpp"
#include "ffmpeg/real_loudness_fixture.hpp"

namespace dubdesk {
namespace {

using test::float_wav;
using test::RealLoudness;

// A figure is empty when the tool's output does not hold it, or when the run failed.
struct ToolFigures {
  std::optional<double> integrated, range, true_peak, sample_peak;
};

// The tool's meter: loudness and range on one branch, the peaks after 0.1 s of padding on
// the other.
ToolFigures tool_figures(const std::filesystem::path& tool, const std::filesystem::path& file) {
  // Both branches print their metadata to standard output (file=-), which is the text read back
  // below; the audio itself goes to null outputs. The padding of 4800 samples is 0.1 s at 48 kHz
  // and is kept off the loudness branch.
  const std::string graph =
      "[0:a:0]asplit[p][q];[p]ebur128=metadata=1,ametadata=print:key=lavfi.r128.I:file=-,"
      "ametadata=print:key=lavfi.r128.LRA:file=-[a];[q]apad=pad_len=4800,"
      "ebur128=peak=true+sample:metadata=1,ametadata=print:key=lavfi.r128.true_peak:file=-,"
      "ametadata=print:key=lavfi.r128.sample_peak:file=-[b]";
  const auto out = FfmpegRun(tool, {"-loglevel", "error", "-i", file.string(), "-filter_complex", graph,
                                    "-map", "[a]", "-f", "null", "-", "-map", "[b]", "-f", "null", "-"})
                       .discard_errors()
                       .to_bytes();
  // A failed run gives four empty figures, and the caller's assertion then stops the test before
  // any of them is dereferenced.
  if (!out || out->code != 0) return {};
  const std::string& text = out->output;
  return {metadata_value(text, "lavfi.r128.I"), metadata_value(text, "lavfi.r128.LRA"),
          metadata_value(text, "lavfi.r128.true_peak"), metadata_value(text, "lavfi.r128.sample_peak")};
}

// The small offset keeps the logarithm finite: silence gives 20 * log10(0.0005), about -66.02 dB.
// Near full scale it adds less than 0.005 dB, far below the 0.2 dB allowed. The peaks of both
// reference meters go through here so that they compare with the measured figure.
double peak_db(double linear) { return 20.0 * std::log10(linear + 0.0005); }

TEST_F(RealLoudness, MetersAsTheIndependentMetersDo) {
  struct Case {
    std::string name;
    std::string source;  // a lavfi source of the tool
    unsigned channels;
  };
  // The level changes give the loudness range something to measure: the first source swells and
  // fades over 5 s, and the last drops by 20 dB (factor 0.1) at its middle. Fixed seeds make the
  // noise the same on each run.
  const std::vector<Case> cases = {
      {"a swelling stereo pair", "aevalsrc=0.5*sin(2*PI*440*t)*(1+0.8*sin(2*PI*0.2*t))|0.3*sin(2*PI*660*t):s=48000:d=12", 2},
      {"peaks between the samples", "aevalsrc=0.9*sin(2*PI*9000*t+PI/4):s=48000:d=4", 1},
      {"pink noise", "anoisesrc=d=8:c=pink:r=48000:a=0.2:seed=7", 1},
      {"loud then quiet noise", "anoisesrc=d=10:c=brown:r=48000:a=0.3:seed=3,volume='if(lt(t,5),1,0.1)':eval=frame", 2},
  };
  for (const Case& c : cases) {
    // The float file is read in process; the 24-bit copy goes through the tool's decode.
    const auto float_file = make_wav(c.name + ".f32.wav", c.source, "pcm_f32le", c.channels);
    const auto pcm_file = make_wav(c.name + ".s24.wav", c.source, "pcm_s24le", c.channels);
    const auto wav = float_wav(float_file);
    ASSERT_EQ(wav.channels, c.channels) << c.name;
    const auto reference = meter.figures(wav.samples, wav.channels);
    const ToolFigures tool_meter = tool_figures(tool, float_file);
    // The tool's range is left out here because nothing below compares it; the range is checked
    // against libebur128.
    ASSERT_TRUE(tool_meter.integrated && tool_meter.true_peak && tool_meter.sample_peak) << c.name;
    // An interpolated peak can come out below the highest sample itself, so the larger of the two
    // counts.
    const double tool_peak = peak_db(std::max(*tool_meter.true_peak, *tool_meter.sample_peak));

    // Both files are held to the figures of the float file; the rounding to 24 bits is far smaller
    // than the tolerances.
    for (const auto& file : {float_file, pcm_file}) {
      const std::string label = c.name + " (" + file.filename().string() + ")";
      const auto measured = measure_loudness(tool, file);
      ASSERT_TRUE(measured) << label << ": " << error_text(measured.error());
      EXPECT_NEAR(measured->lufs, reference.integrated, 0.1) << label;
      EXPECT_NEAR(measured->lufs, *tool_meter.integrated, 0.1) << label;
      EXPECT_NEAR(measured->true_peak, peak_db(reference.peak), 0.2) << label;
      EXPECT_NEAR(measured->true_peak, tool_peak, 0.2) << label;
      // A measurement without a range counts as 0, which passes if the reference finds less than
      // 0.5 of range.
      EXPECT_NEAR(measured->lra.value_or(0.0), reference.range, 0.5) << label;
    }
  }
}

TEST_F(RealLoudness, MeasuresSilenceAndRefusesFilesWithoutSound) {
  const auto silence = make_wav("silence.wav", "anullsrc=r=48000:cl=stereo:d=2", "pcm_f32le", 2);
  const auto measured = measure_loudness(tool, silence);
  ASSERT_TRUE(measured) << error_text(measured.error());
  // Silence is a valid measurement, not an error: the loudness stops at -70, the absolute gate of
  // EBU R 128, the peak is the -66.02 dB that a linear 0 gives with the 0.0005 offset, and there
  // is no range.
  EXPECT_EQ(measured->lufs, -70.0);
  EXPECT_NEAR(measured->true_peak, -66.02, 0.005);
  EXPECT_EQ(measured->lra, std::nullopt);

  // This video has no audio stream at all, unlike the silent file above, and so has to give an
  // error. The whole error is compared, which also pins that it carries the bare file name and not
  // the path.
  const auto picture = FfmpegRun(tool, {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                        "testsrc2=size=64x64:rate=5:duration=1", "picture.mp4"})
                           .in_folder(scratch.path())
                           .run();
  ASSERT_TRUE(picture) << error_text(picture.error());
  const auto none = measure_loudness(tool, scratch / "picture.mp4");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), error_new(ErrorCode::MediaLoudness).with_string("file", "picture.mp4"));
}

}  // namespace
}  // namespace dubdesk
