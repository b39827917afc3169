// The bed under a span of the film as raw float samples, through the dispatcher: exact
// lengths, clicks of the film landing on their samples, silence past the film's end, and
// the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/json/reader.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "library/studio.hpp"
#include "mix/bed_audio.hpp"
#include "mix/commands.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"
#include "support/media_files.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using test::ScratchFolder;
using testing::InvokeHarness;
using testing::reply_json;

// Sends bed_audio requests through the command harness against small films made on the spot by the
// real ffmpeg tool, and reads the raw replies as interleaved 32-bit floats. The base fixture
// builds a scratch library, a studio and the command table that its request helper depends on; the
// derived one adds tone and stem projects on top, so its setup has to run after the base's.
// Accepted spans are judged by byte count, click position, level or exact sample values, refused
// ones by their JSON reply. Positions and lengths are frames at 48 kHz throughout, so 48000 is one
// second.
std::vector<float> floats_of(const std::vector<std::uint8_t>& bytes) {
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

// The first frame of the channel whose sample exceeds the threshold, or -1.
long first_above(const std::vector<float>& samples, int channels, int channel, float threshold) {
  // Samples are interleaved, so the walk starts at the channel's own offset and steps one frame at
  // a time. In stereo, a hit for channel 1 at index 24001 is frame 24001 / 2 = 12000.
  for (std::size_t i = channel; i < samples.size(); i += channels) {
    if (std::abs(samples[i]) > threshold) return static_cast<long>(i / channels);
  }
  return -1;
}

TEST(BedAudio, SeeksEarlyAndTrimsBySamples) {
  // The coarse seek is in seconds, while the cut is counted in samples after resampling. atrim's
  // end is exclusive, so skipping 48000 samples and keeping 96000 gives end_sample 48000 + 96000 =
  // 144000.
  EXPECT_EQ(bed_span_args("/p/picture.mp4", 1, 2.5, 48000, 96000, true),
            (Args{"-loglevel", "error", "-ss", "2.500000", "-i", "/p/picture.mp4", "-map", "0:a:1",
                  "-af", "aresample=48000:first_pts=0,atrim=start_sample=48000:end_sample=144000,"
                         "aformat=channel_layouts=stereo",
                  "-f", "f32le", "pipe:1"}));
}

class BedAudioSpans : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = test::real_ffmpeg();
    // A fatal failure here makes gtest skip the test body, so no test runs against a library
    // without films.
    ASSERT_FALSE(tool_.empty());
    const std::string project = "{\"id\": \"p\", \"title\": \"P\", \"short\": null, \"kind\": "
                                "\"video\", \"created\": \"2025-01-01T00:00:00Z\", \"source\": "
                                "null, \"origin\": null}\n";
    // Both folders get the same project file, but "bare" gets no picture. That separates a project
    // without a source from one that does not exist at all, which the refusal test asks for as
    // "gone".
    for (const char* id : {"film", "bare"}) {
      scratch_.write(std::string("library/") + id + "/project.json", project);
    }
    // A 4 s proxy picture whose sound is silence but for 5 ms clicks of 2 kHz at 1 s (left)
    // and at 2.5 s (right), coded as the import codes a bed.
    ASSERT_TRUE(FfmpegRun(tool_, {"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=25:d=4", "-f",
                                  "lavfi", "-i",
                                  "aevalsrc=0.5*sin(2*PI*2000*t)*between(t\\,1\\,1.005)|"
                                  "0.5*sin(2*PI*2000*t)*between(t\\,2.5\\,2.505):s=48000:d=4",
                                  "-c:v", "libx264", "-c:a", "aac", "-b:a", "256k", "-shortest",
                                  (library() / "film" / "picture.mp4").string()})
                    .run());
    // The studio is given the same library folder the projects were just written to; requests find
    // "film" and "bare" by these folder names, not by the id "p" inside the project file.
    harness_.state().manage(std::make_shared<Studio>(
        scratch_ / "settings.json", scratch_.path(), Result<fs::path>(tool_), library()));
    // The harness was built with the table's address while the table was still empty, so the
    // commands must be installed before the first request.
    install_mix(table_);
  }

  fs::path library() const { return scratch_ / "library"; }

  // The numbers are taken as Json so that a test can send a malformed value such as 0.5. Leaving
  // out the shape sends a JSON null, which asks for the plain bed.
  Reply span(const std::string& id, Json from, Json len, const std::string& layout,
             Json shape = nullptr) {
    return harness_.invoke("bed_audio", Json{{"id", id}, {"from", std::move(from)},
                                             {"len", std::move(len)}, {"layout", layout},
                                             {"shape", std::move(shape)}});
  }

  fs::path tool_;
  ScratchFolder scratch_;
  CommandTable table_;
  // Declared after table_ because it takes that member's address; members are destroyed in reverse
  // order, so the table outlives the harness.
  InvokeHarness harness_{&table_};
};

TEST_F(BedAudioSpans, AnswersExactFramesWithTheFilmsClicksOnTheirSamples) {
  struct Case {
    std::int64_t from;
    std::int64_t len;
    const char* layout;
    int channels;
    int channel;  // where the click lies, -1 for none
    long at;      // its frame in the answer
  };
  // The expected frame is the click's film position minus the span's start: 48000 - 36000 = 12000,
  // 120000 - 100000 = 20000 and 48000 - 47000 = 1000. The first span ends at frame 47999, just
  // before the first click. The last starts half a second before the film's end at 192000 and runs
  // to 264000, so most of its answer has to be filled in.
  const std::vector<Case> cases = {
      {0, 48000, "stereo", 2, -1, -1},             // before the first click: silence
      {36000, 48000, "stereo", 2, 0, 12000},        // the click at 1 s, from 0.75 s
      {100000, 48000, "stereo", 2, 1, 20000},       // the click at 2.5 s, from 2.083 s
      {47000, 2000, "mono", 1, 0, 1000},            // mixed to one channel
      {168000, 96000, "stereo", 2, -1, -1},         // past the film's end: silence
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + c.layout);
    const Reply reply = span("film", c.from, c.len, c.layout);
    ASSERT_EQ(reply.kind, Reply::Kind::Raw) << reply_json(reply).dump();
    // Four bytes a sample: 48000 stereo frames are 48000 * 2 * 4 = 384000 bytes. The count must
    // hold past the film's end too, where a short answer would shift whatever is played after it.
    ASSERT_EQ(reply.bytes.size(), static_cast<std::size_t>(c.len) * c.channels * 4);
    const std::vector<float> samples = floats_of(reply.bytes);
    if (c.channel < 0) {
      // A threshold of 0.05 is a tenth of the click's amplitude of 0.5, which leaves room for
      // coding noise in what should be silence.
      EXPECT_EQ(first_above(samples, c.channels, 0, 0.05f), -1);
      if (c.channels == 2) EXPECT_EQ(first_above(samples, 2, 1, 0.05f), -1);
      continue;
    }
    // The click's sine rises from 0 and the coder smears it: it shows within a few samples.
    const long at = first_above(samples, c.channels, c.channel, 0.05f);
    // A 2 kHz period is 24 frames long, so a clean sine of amplitude 0.5 reaches about 0.13 one
    // frame after its start. The tolerance of 4 frames is therefore for the coder, not for a loose
    // seek.
    EXPECT_NEAR(at, c.at, 4);
    // The other channel must stay quiet, which catches swapped or mixed channels that the position
    // check alone would let through.
    if (c.channels == 2) EXPECT_EQ(first_above(samples, 2, 1 - c.channel, 0.05f), -1);
  }
}

TEST_F(BedAudioSpans, RefusesBadSpansLayoutsShapesAndMissingSources) {
  const std::string span_detail =
      R"({"err":{"code":"request.invalid","params":{"detail":"a bed span is up to a minute inside the film"}}})";
  struct Case {
    std::string id;
    Json from;
    Json len;
    std::string layout;
    Json shape;
    std::string reply;
  };
  // The first five rows share one refusal: a length of zero or less, a negative start, one frame
  // more than a minute (60 * 48000 = 2880000), and a start four hours in. The fractional start
  // fails earlier, while arguments are decoded, so its error is a plain string and not an object
  // with a code.
  const std::vector<Case> cases = {
      {"film", 0, 0, "stereo", nullptr, span_detail},
      {"film", 0, -1, "stereo", nullptr, span_detail},
      {"film", -1, 10, "stereo", nullptr, span_detail},
      {"film", 0, 2880001, "stereo", nullptr, span_detail},
      {"film", 691200000, 10, "stereo", nullptr, span_detail},
      {"film", 0, 10, "5.1", nullptr,
       R"({"err":{"code":"request.invalid","params":{"detail":"a bed layout is mono or stereo"}}})"},
      {"film", 0.5, 10, "mono", nullptr,
       R"({"err":"invalid args `from` for command `bed_audio`: expected an integer, found the number 0.5"})"},
      // A blend with stems that were never made: their decoder fails.
      {"film", 0, 10, "mono", Json{{"sep", Json{{"weight", Json::array()}, {"music", 1}, {"effects", 1}}}},
       R"({"err":{"code":"mix.bedUnreadable"}})"},
      // No picture to take the bed from: its probe fails.
      {"bare", 0, 10, "mono", nullptr, R"({"err":{"code":"media.noVideo"}})"},
      {"gone", 0, 10, "mono", nullptr, R"({"err":{"code":"project.missing"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id + " " + c.from.dump() + " " + c.len.dump() + " " + c.layout);
    EXPECT_EQ(reply_json(span(c.id, c.from, c.len, c.layout, c.shape)), parse(c.reply));
  }
  // The longest span is taken, and a shape with neither a blend nor a band is the plain bed.
  EXPECT_EQ(span("film", 0, 2880000, "mono").bytes.size(), 2880000u * 4);
  // Explicit nulls inside the shape count as absent parts, so no stems are looked for, although
  // "film" has none. 100 mono frames are 400 bytes.
  EXPECT_EQ(span("film", 0, 100, "mono", Json{{"sep", nullptr}, {"band", nullptr}}).bytes.size(), 400u);
}

// Projects whose beds are tones, for the band's gain, and films with separated stems, for
// the blend.
class ShapedBedAudio : public BedAudioSpans {
 protected:
  void SetUp() override {
    // The tool, the studio and the installed commands come from the base setup, and the films
    // below are made with that tool.
    BedAudioSpans::SetUp();
    const std::string project = "{\"id\": \"t\", \"title\": \"T\", \"short\": null, \"kind\": "
                                "\"video\", \"created\": \"2025-01-01T00:00:00Z\", \"source\": "
                                "null, \"origin\": null}\n";
    for (const char* id : {"tones", "stems"}) scratch_.write(std::string("library/") + id + "/project.json", project);
    // Left: 1 kHz, in the speech band; right: 50 Hz and 10 kHz, outside it.
    ASSERT_TRUE(FfmpegRun(tool_, {"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=25:d=2", "-f",
                                  "lavfi", "-i",
                                  "aevalsrc=0.4*sin(2*PI*1000*t)|0.3*sin(2*PI*50*t)+0.3*sin(2*PI*10000*t):s=48000:d=2",
                                  "-c:v", "libx264", "-c:a", "aac", "-b:a", "256k", "-shortest",
                                  (library() / "tones" / "picture.mp4").string()})
                    .run());
    testing::make_offset_film(tool_, library() / "stems" / "picture.mp4", 2, 0);
    // Each stem has its own frequency, so a blend that mixed up two of them could not match the
    // expected samples. The path holds "stems" twice: first the project's folder, then the folder
    // inside it where the separated tracks lie.
    for (const auto& [name, hz] : {std::pair{"music", 220}, {"effects", 3000}, {"voice", 1000}}) {
      testing::make_stem(tool_, library() / "stems" / "stems" / (std::string("original-") + name + ".flac"), 2, hz);
    }
  }

  std::vector<float> answer(const std::string& id, std::int64_t from, std::int64_t len,
                            const std::string& layout, Json shape) {
    const Reply reply = span(id, from, len, layout, std::move(shape));
    // An EXPECT, because gtest's ASSERT cannot be used in a function that returns a value. After a
    // refusal the test goes on, so callers compare sizes before they index the samples.
    EXPECT_EQ(reply.kind, Reply::Kind::Raw) << reply_json(reply).dump();
    return floats_of(reply.bytes);
  }

  // A stem's frames [from, from + len) decoded whole by the tool.
  std::vector<float> stem(const std::string& name, std::int64_t from, std::int64_t len) {
    auto decoded = FfmpegRun(tool_, {"-loglevel", "error", "-i",
                                     (library() / "stems" / "stems" / ("original-" + name + ".flac")).string(),
                                     "-f", "f32le", "pipe:1"})
                       .to_bytes();
    EXPECT_TRUE(decoded && decoded->code == 0);
    std::vector<float> all(decoded->output.size() / 4);
    std::memcpy(all.data(), decoded->output.data(), all.size() * 4);
    // Two floats make a frame, so frames 20000 to 50000 are floats 40000 to 100000. The stem must
    // be at least from + len frames long, because the iterators are not checked. Decoding the
    // whole file and cutting here gives a reference that does not depend on seeking.
    return std::vector<float>(all.begin() + from * 2, all.begin() + (from + len) * 2);
  }
};

// Root mean square of one channel of a stereo buffer. The buffer must hold at least one sample of
// that channel; otherwise the result is 0 / 0, which is not a number.
double channel_rms(const std::vector<float>& samples, int channel) {
  double power = 0;
  std::size_t count = 0;
  for (std::size_t i = channel; i < samples.size(); i += 2, ++count) power += double(samples[i]) * samples[i];
  return std::sqrt(power / static_cast<double>(count));
}

TEST_F(ShapedBedAudio, TheBandLowersTheSpeechBandOfThePlainBed) {
  const std::vector<float> plain = answer("tones", 30000, 24000, "stereo", nullptr);
  ASSERT_EQ(plain.size(), 48000u);
  // Without shaping, the plain bytes: no margins and no filter.
  for (const Json& shape : {Json::object(), Json{{"sep", nullptr}, {"band", nullptr}},
                            Json{{"band", Json::array({Json::array({0, 0.0})})}}}) {
    SCOPED_TRACE(shape.dump());
    // Compared exactly, without a tolerance: an empty shape, null parts and a lane that stays at 0
    // dB must not change a single sample.
    EXPECT_EQ(answer("tones", 30000, 24000, "stereo", shape), plain);
  }
  // A 0 dB band near the start, where the margin before the span is cut short.
  EXPECT_EQ(answer("tones", 100, 5000, "stereo", Json{{"band", Json::array({Json::array({0, 0.0})})}}),
            answer("tones", 100, 5000, "stereo", nullptr));
  const std::vector<float> lowered =
      answer("tones", 30000, 24000, "stereo", Json{{"band", Json::array({Json::array({0, -6.0})})}});
  ASSERT_EQ(lowered.size(), plain.size());
  // A gain of -6 dB is a factor of 10^(-6/20), about 0.501. Dividing by the level of the plain bed
  // cancels what the coder did to the tone, so the ratio shows the band's gain alone.
  EXPECT_NEAR(channel_rms(lowered, 0) / channel_rms(plain, 0), std::pow(10.0, -6.0 / 20), 0.01);
  // Right holds 50 Hz and 10 kHz, on either side of the speech band, so its level must stay the
  // same although the lane applies to both channels.
  EXPECT_NEAR(channel_rms(lowered, 1) / channel_rms(plain, 1), 1.0, 0.01);
}

TEST_F(ShapedBedAudio, TheBlendIsTheStemsSampleForSample) {
  // Starting away from zero makes the film and the stems each find frame 20000 on their own; an
  // offset of one frame between them would break the exact comparison below.
  const std::int64_t from = 20000;
  const std::int64_t len = 30000;
  const std::vector<float> music = stem("music", from, len);
  const std::vector<float> effects = stem("effects", from, len);
  const std::vector<float> voice = stem("voice", from, len);
  // The film's share is taken from the command's own unshaped answer, so the reference contains
  // the same decoded lossy audio that the blend starts from.
  const std::vector<float> film = answer("stems", from, len, "stereo", nullptr);
  struct Case {
    std::string name;
    Json sep;
    float w;
    float m, e, v;
  };
  // The first plan has no voice key, which must act like a voice gain of 0.
  const std::vector<Case> cases = {
      {"stems alone, without the voice",
       Json{{"weight", Json::array({Json::array({0, 1.0})})}, {"music", 1.0}, {"effects", 0.5}}, 1.0f, 1.0f, 0.5f, 0},
      {"half the film, with the voice",
       Json{{"weight", Json::array({Json::array({0, 0.5})})}, {"music", 0.25}, {"effects", 2.0}, {"voice", 0.75}},
       0.5f, 0.25f, 2.0f, 0.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> got = answer("stems", from, len, "stereo", Json{{"sep", c.sep}});
    // Fatal, because the loop below uses the same index for the film and the stems.
    ASSERT_EQ(got.size(), film.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      float blend = music[i] * c.m + effects[i] * c.e;
      if (c.v != 0) blend += voice[i] * c.v;
      // Exact equality needs the same float operations in the same order as the mix. With weight
      // 0.5 the second case is half the film plus half of 0.25 * music + 2 * effects + 0.75 *
      // voice; with weight 1 the film's term falls to zero.
      ASSERT_EQ(got[i], (1 - c.w) * film[i] + c.w * blend) << i;
    }
  }
}

// A stem that stops long before the film is refused as the mix render refuses it; where
// the short stem still plays, or past the film's own end, the span is answered.
TEST_F(ShapedBedAudio, AStemThatEndsBeforeTheFilmIsRefusedAsTheRenderRefusesIt) {
  // Replaces the fixture's music stem with one of half a second, 24000 frames, against a film of
  // 96000. The effects stem keeps its full length, so the refusal has to name the music.
  testing::make_stem(tool_, library() / "stems" / "stems" / "original-music.flac", 0.5, 220);
  const Json sep{{"weight", Json::array({Json::array({0, 1.0})})}, {"music", 1.0}, {"effects", 1.0}};
  const std::string refused =
      R"({"err":{"code":"mix.bedUnreadable","params":{"detail":"the music stem ends before the film"}}})";
  struct Case {
    const char* what;
    std::int64_t from;
    std::int64_t len;
    std::string reply;  // empty: answered with samples
  };
  // The third span runs from 12000 to 60000, but the music stops at 24000 and leaves 36000 frames
  // uncovered. The last span starts after the film's own end at 96000, where no film is left for
  // the stem to fall short of.
  const std::vector<Case> cases = {
      {"a span the short stem covers", 0, 12000, ""},
      {"a span past the stem's end", 48000, 24000, refused},
      {"a span across the stem's end", 12000, 48000, refused},
      {"a span past the film's end", 120000, 24000, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Reply reply = span("stems", c.from, c.len, "stereo", Json{{"sep", sep}});
    if (c.reply.empty()) {
      EXPECT_EQ(reply.kind, Reply::Kind::Raw) << reply_json(reply).dump();
      EXPECT_EQ(reply.bytes.size(), static_cast<std::size_t>(c.len) * 8);
    } else {
      EXPECT_EQ(reply_json(reply), parse(c.reply));
    }
  }
}

TEST_F(ShapedBedAudio, RefusesBadShapes) {
  const auto lane = [](std::vector<std::pair<std::int64_t, double>> knots) {
    // Starts as an array so that a lane without knots is sent as [] and not as null.
    Json list = Json::array();
    for (const auto& [at, value] : knots) list.push_back(Json::array({at, value}));
    return list;
  };
  // The defaults are valid gains, so a row that passes one bad value tests that value alone.
  const auto sep = [&](Json weight, double music = 1, double effects = 1, double voice = 0) {
    return Json{{"weight", std::move(weight)}, {"music", music}, {"effects", effects}, {"voice", voice}};
  };
  const std::string bad_sep = R"({"err":{"code":"request.invalid","params":{"detail":"bed shape: bad separation plan"}}})";
  const std::string bad_band = R"({"err":{"code":"request.invalid","params":{"detail":"bed shape: bad band lane"}}})";
  // One knot more than the accepted 20008. Positions rise and 0.5 is valid both as a weight and as
  // a gain in dB, so the count is the sole reason for refusal; dropping the last knot gives the
  // longest accepted lane.
  std::vector<std::pair<std::int64_t, double>> many(20009);
  for (std::size_t i = 0; i < many.size(); ++i) many[i] = {static_cast<std::int64_t>(i), 0.5};
  std::vector<std::pair<std::int64_t, double>> most(many.begin(), many.end() - 1);
  struct Case {
    std::string name;
    Json shape;
    std::string reply;  // empty: answered with samples
  };
  // Limits are inclusive for the band, as the last row is answered at exactly -60 and +24 dB. The
  // row with both parts wrong fixes the order of the checks: the separation plan is reported, not
  // the band.
  const std::vector<Case> cases = {
      {"two weights at one position", Json{{"sep", sep(lane({{0, 0.5}, {0, 0.6}}))}}, bad_sep},
      {"a falling position", Json{{"sep", sep(lane({{10, 0.5}, {5, 0.6}}))}}, bad_sep},
      {"a weight above 1", Json{{"sep", sep(lane({{0, 1.5}}))}}, bad_sep},
      {"a weight below 0", Json{{"sep", sep(lane({{0, -0.1}}))}}, bad_sep},
      {"music at 16.5", Json{{"sep", sep(lane({}), 16.5)}}, bad_sep},
      {"effects below 0", Json{{"sep", sep(lane({}), 1, -1)}}, bad_sep},
      {"voice above 16", Json{{"sep", sep(lane({}), 1, 1, 17)}}, bad_sep},
      {"20009 weights", Json{{"sep", sep(lane(many))}}, bad_sep},
      {"a band at -61 dB", Json{{"band", lane({{0, -61.0}})}}, bad_band},
      {"a band at +25 dB", Json{{"band", lane({{0, 25.0}})}}, bad_band},
      {"band positions not rising", Json{{"band", lane({{5, 0.0}, {5, -3.0}})}}, bad_band},
      {"20009 band knots", Json{{"band", lane(many)}}, bad_band},
      {"the blend is checked first", Json{{"sep", sep(lane({{0, 2.0}}))}, {"band", lane({{0, -99.0}})}}, bad_sep},
      {"20008 band knots at the limits", Json{{"band", lane(most)}}, ""},
      {"a band from -60 to +24 dB", Json{{"band", lane({{0, -60.0}, {10, 24.0}})}}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // "tones" has no stems, yet a bad plan is reported as a bad request and not as an unreadable
    // bed, so the shape has to be checked before a stem's failure can surface.
    const Reply reply = span("tones", 0, 100, "mono", c.shape);
    if (c.reply.empty()) {
      EXPECT_EQ(reply.kind, Reply::Kind::Raw) << reply_json(reply).dump();
      EXPECT_EQ(reply.bytes.size(), 400u);
    } else {
      EXPECT_EQ(reply_json(reply), parse(c.reply));
    }
  }
  // A key that no shape has is the argument decoding's refusal, naming the argument.
  const std::string refused = reply_json(span("tones", 0, 100, "mono", Json{{"gain", 1.0}})).dump();
  // rfind with position 0 finds the text at the very start or not at all, which makes this a
  // prefix test. The rest of the message may change freely.
  EXPECT_EQ(refused.rfind(R"({"err":"invalid args `shape` for command `bed_audio`: )", 0), 0u) << refused;
}

}  // namespace
}  // namespace dubdesk
