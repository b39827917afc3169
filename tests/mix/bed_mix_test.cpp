// The bed mix reader over sources in memory: the stem blend, the speech band's gain, the
// blocks it delivers, and how it ends and fails.
#include "mix/bed_mix.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

namespace dubdesk::bed_mix_test {
namespace {

// Drives BedMix with film and stem samples held in memory and compares what it delivers with
// values computed from the same inputs. Samples go in and come out as raw float bytes, so small
// helpers convert both ways, and a draining loop collects the output, the size of each read and
// the error that ended it. Many of the numbers come from the mix's block of 16384 frames: how
// output is split, when a failure shows and how much of a stem may be lacking. A mix is consumed
// by reading, so each check builds a new one.
std::string bytes_of(const std::vector<float>& samples) {
  std::string bytes(samples.size() * 4, '\0');
  if (!samples.empty()) std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

std::vector<float> floats_of(const std::string& bytes) {
  std::vector<float> samples(bytes.size() / 4);
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!samples.empty()) std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

// A source in memory that hands over at most `piece` bytes a read, can fail once
// `fail_at` bytes have been read, and counts its reads.
class Source : public ByteReader {
 public:
  Source(std::string bytes, int* reads, std::size_t piece = 1 << 30,
         std::optional<std::size_t> fail_at = {})
      : bytes_(std::move(bytes)), reads_(reads), piece_(piece), fail_at_(fail_at) {}

  tl::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> into) override {
    // Calls are counted even when they fail or find the end, so a count of zero proves that the
    // source was left alone.
    if (reads_) ++*reads_;
    if (fail_at_ && offset_ >= *fail_at_) return tl::unexpected(std::error_code(EIO, std::system_category()));
    std::size_t count = std::min({into.size(), bytes_.size() - offset_, piece_});
    // Cutting the read at the failure point delivers the bytes before it first. With fail_at 100
    // and reads of 64, the calls give 64, then 36, then the error.
    if (fail_at_) count = std::min(count, *fail_at_ - offset_);
    if (count > 0) std::memcpy(into.data(), bytes_.data() + offset_, count);
    offset_ += count;
    // Zero bytes mark the end of the data, as for the mix itself.
    return count;
  }

 private:
  std::string bytes_;
  // Not owned and may be null; a counter that is given has to outlive the source.
  int* reads_;
  std::size_t piece_;
  std::optional<std::size_t> fail_at_;
  std::size_t offset_ = 0;
};

std::unique_ptr<ByteReader> source(const std::vector<float>& samples, int* reads = nullptr) {
  return std::make_unique<Source>(bytes_of(samples), reads);
}

// A deterministic signal with a different value at every sample.
std::vector<float> signal(std::size_t count, float scale, float phase) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = scale * std::sin(0.01f * i + phase);
  return samples;
}

struct Read {
  std::string bytes;
  std::vector<std::size_t> sizes;  // of each read that gave bytes
  std::optional<std::string> error;
};

// Reads until the mix returns zero bytes or an error, and keeps what came before the error. The
// buffer must not be empty, as a read into it could give no bytes and look like the end.
Read read_all(BedMix& mix, std::size_t buffer) {
  Read result;
  std::vector<std::uint8_t> into(buffer);
  for (;;) {
    const auto got = mix.read(into);
    if (!got) {
      result.error = got.error().message();
      return result;
    }
    if (*got == 0) return result;
    result.sizes.push_back(*got);
    result.bytes.append(reinterpret_cast<const char*>(into.data()), *got);
  }
}

Shape blend(std::vector<Knot> weight, double music, double effects, double voice = 0) {
  return Shape{.sep = SepPlan{std::move(weight), music, effects, voice}, .band = std::nullopt};
}

TEST(BedMix, BlendsAndPassesFramesInBlocks) {
  // More than one block, so a full block of 16384 frames is followed by a partial one of 20000 -
  // 16384 = 3616.
  constexpr std::size_t kFrames = 20000;
  struct Case {
    std::string name;
    unsigned channels;
    std::size_t frames;
    Shape shape;
    bool stems;
    bool with_voice;
    std::size_t short_music;  // frames the music stem lacks
    std::size_t buffer;
    // The expected sample from film x, music m, effects e, voice v at frame j.
    float (*expect)(float x, float m, float e, float v, std::size_t j, std::size_t frames);
    bool voice_read;
    std::vector<std::size_t> frames_per_read;  // empty: not checked
  };
  // Captures nothing, as do the lambdas in the table, so it converts to the plain function pointer
  // in Case.
  const auto film_only = [](float x, float, float, float, std::size_t, std::size_t) { return x; };
  const std::vector<Case> cases = {
      {"no lanes: the film's bytes, 16384 + 3616 frames", 2, kFrames, Shape{}, false, false, 0,
       1 << 20, film_only, false, {16384, 3616}},
      {"mono without lanes", 1, kFrames, Shape{}, false, false, 0, 1 << 20, film_only, false,
       {16384, 3616}},
      {"one-byte reads give the same bytes", 2, kFrames, blend({{0, 0.5}}, 1, 0), true, false, 0, 1,
       [](float x, float m, float, float, std::size_t, std::size_t) {
         // Written with the unit gain left in, to follow the mix's arithmetic, because results are
         // compared for exact equality.
         return (1 - 0.5f) * x + 0.5f * (m * 1.0f);
       },
       false, {}},
      {"weight 1: music plus effects, voice unread", 2, kFrames, blend({{0, 1.0}}, 1, 1), true,
       true, 0, 1 << 20,
       [](float, float m, float e, float, std::size_t, std::size_t) { return m * 1.0f + e * 1.0f; },
       false, {}},
      {"weight 0: stems read, film unchanged", 2, kFrames, blend({{0, 0.0}}, 1, 1), true, false, 0,
       1 << 20, film_only, false, {}},
      {"weight 0.5, music 1, effects 0", 1, kFrames, blend({{0, 0.5}}, 1, 0), true, false, 0,
       1 << 20,
       [](float x, float m, float e, float, std::size_t, std::size_t) {
         return (1 - 0.5f) * x + 0.5f * (m * 1.0f + e * 0.0f);
       },
       false, {}},
      {"a voice gain reads the voice", 2, kFrames, blend({{0, 1.0}}, 0.5, 0.25, 2), true, true, 0,
       1 << 20,
       [](float, float m, float e, float v, std::size_t, std::size_t) {
         return m * 0.5f + e * 0.25f + v * 2.0f;
       },
       true, {}},
      {"weight rising along its lane", 1, kFrames, blend({{0, 0.0}, {20000, 1.0}}, 1, 1), true,
       false, 0, 1 << 20,
       [](float x, float m, float e, float, std::size_t j, std::size_t) {
         // The weight is interpolated in double and then narrowed to float. At frame 5000 it is
         // 0.25, which gives three quarters film and one quarter stems.
         const auto w = static_cast<float>(static_cast<double>(j) / 20000);
         return w == 0 ? x : (1 - w) * x + w * (m * 1.0f + e * 1.0f);
       },
       false, {}},
      {"a short stem adds nothing past its end", 2, kFrames, blend({{0, 1.0}}, 1, 1), true, false,
       5000, 1 << 20,
       [](float, float m, float e, float, std::size_t j, std::size_t frames) {
         // The music ends at frame 20000 - 5000 = 15000. The gap is shorter than a block, so the
         // mix takes the lacking frames as silence and does not fail.
         return j < frames - 5000 ? m * 1.0f + e * 1.0f : e * 1.0f;
       },
       false, {}},
      {"a band lane at 0 dB leaves every bit", 2, kFrames,
       Shape{.sep = std::nullopt, .band = std::vector<Knot>{{0, 0.0}, {9000, 0.0}}}, false, false,
       0, 1 << 20, film_only, false, {16384, 3616}},
      {"no frames", 2, 0, blend({{0, 1.0}}, 1, 1), true, false, 0, 1 << 20, film_only, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t n = c.frames * c.channels;
    // Every signal has its own scale and phase, so a swapped source or a wrong gain changes the
    // result.
    const std::vector<float> film = signal(n, 0.5f, 0.0f);
    std::vector<float> music = signal(n, 0.25f, 1.0f);
    const std::vector<float> effects = signal(n, 0.125f, 2.0f);
    const std::vector<float> voice = signal(n, 0.0625f, 3.0f);
    std::vector<float> music_given = music;
    // The minimum keeps the unsigned subtraction from wrapping in the case without frames. In the
    // short stem case it leaves 40000 - 10000 = 30000 floats.
    music_given.resize(n - std::min(n, c.short_music * c.channels));
    int voice_reads = 0;
    int music_reads = 0;
    std::optional<BedStems> stems;
    if (c.stems) {
      stems = BedStems{source(music_given, &music_reads), source(effects),
                       c.with_voice ? source(voice, &voice_reads) : nullptr};
    }
    // A trailing partial frame of the film is dropped.
    std::string film_bytes = bytes_of(film) + std::string(3, '\x7f');
    // Pieces of 7000 bytes are far smaller than a stereo block of 131072 and do not divide it
    // evenly, so the mix has to gather many reads before it can deliver a full block.
    BedMix mix(c.channels, c.shape, 0, std::make_unique<Source>(film_bytes, nullptr, 7000),
               std::move(stems));
    const Read read = read_all(mix, c.buffer);
    ASSERT_FALSE(read.error) << *read.error;
    const std::vector<float> got = floats_of(read.bytes);
    ASSERT_EQ(got.size(), n);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t j = i / c.channels;
      const float m = i < music_given.size() ? music[i] : 0.0f;
      ASSERT_EQ(got[i], c.expect(film[i], m, effects[i], voice[i], j, c.frames)) << i;
    }
    // A voice stem that is supplied but has a gain of 0 must stay unread, while a nonzero gain
    // must read it.
    EXPECT_EQ(voice_reads > 0, c.voice_read);
    // Holds at weight 0 as well: the stems are read on even where they add nothing.
    if (c.stems && c.frames > 0) EXPECT_GT(music_reads, 0);
    if (!c.frames_per_read.empty()) {
      std::vector<std::size_t> frames;
      // Bytes to frames: a stereo read of 131072 bytes is 131072 / 8 = 16384 frames.
      for (std::size_t size : read.sizes) frames.push_back(size / (4 * c.channels));
      EXPECT_EQ(frames, c.frames_per_read);
    }
  }
}

TEST(BedMix, EndsAndStaysEnded) {
  BedMix mix(2, Shape{}, 0, source({}), std::nullopt);
  std::vector<std::uint8_t> into(64);
  EXPECT_EQ(mix.read(into), 0u);
  // Asked again on purpose: a caller may read once more after the end and must get zero, not an
  // error.
  EXPECT_EQ(mix.read(into), 0u);
}

// A tone's level after the band lane at -6 dB, measured away from the ends.
double band_ratio(double hz) {
  constexpr std::size_t kFrames = 48000;
  std::vector<float> tone(kFrames);
  for (std::size_t i = 0; i < kFrames; ++i) {
    tone[i] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / 48000));
  }
  // A lane of one knot holds its value over the entire tone.
  BedMix mix(1, Shape{.sep = std::nullopt, .band = std::vector<Knot>{{0, -6.0}}}, 0, source(tone),
             std::nullopt);
  const std::vector<float> out = floats_of(read_all(mix, 1 << 16).bytes);
  double in_power = 0;
  double out_power = 0;
  for (std::size_t i = 4000; i < kFrames - 4000; ++i) {
    in_power += static_cast<double>(tone[i]) * tone[i];
    out_power += static_cast<double>(out[i]) * out[i];
  }
  // The square root turns the power ratio into an amplitude ratio, the form that 10^(dB/20) gives.
  return std::sqrt(out_power / in_power);
}

TEST(BedMix, TheBandLaneLowersOnlyTheSpeechBand) {
  EXPECT_NEAR(band_ratio(1000), std::pow(10.0, -6.0 / 20), 0.005);
  EXPECT_NEAR(band_ratio(50), 1.0, 0.005);
  EXPECT_NEAR(band_ratio(10000), 1.0, 0.005);
}

TEST(BedMix, TheBandIsTheSameWhereverTheSpanStarts) {
  // A span starting later on the timeline, fed with the film from 600 frames before it,
  // shapes its frames exactly as the whole bed does: the band reads the same history.
  const std::vector<float> film = signal(40000, 0.5f, 0.0f);
  // The gain changes along the timeline, so a mix that looked up its lane from 0 and not from its
  // own start would not match.
  const Shape shape{.sep = std::nullopt, .band = std::vector<Knot>{{0, 0.0}, {40000, -20.0}}};
  BedMix whole(1, shape, 0, source(film), std::nullopt);
  const std::vector<float> all = floats_of(read_all(whole, 1 << 16).bytes);
  const std::vector<float> tail(film.begin() + 20000, film.end());
  // The 20000 tells the mix where on the timeline its first frame lies; it does not skip input, so
  // the source has to begin at that frame already.
  BedMix later(1, shape, 20000, source(tail), std::nullopt);
  const std::vector<float> part = floats_of(read_all(later, 1 << 16).bytes);
  ASSERT_EQ(part.size(), tail.size());
  // Frame 600 of the later mix is compared with frame 20600 of the whole one. The first 600 are
  // left out because the later mix lacks the film before them. Adding to i avoids an unsigned
  // subtraction that could wrap.
  for (std::size_t i = 600; i + 600 < part.size(); ++i) ASSERT_EQ(part[i], all[20000 + i]) << i;
}

TEST(BedMix, ASourceFailingInTheSecondBlockFailsAfterTheFirst) {
  const std::vector<float> film = signal(40000 * 2, 0.5f, 0.0f);
  struct Case {
    std::string name;
    bool film_fails;
  };
  for (const Case& c : std::vector<Case>{{"the film", true}, {"a stem", false}}) {
    SCOPED_TRACE(c.name);
    // The first block and the look-ahead need two reads of the film; the third fails.
    const std::size_t block = 16384 * 8;
    auto failing = std::make_unique<Source>(bytes_of(film), nullptr, 1 << 30, 2 * block);
    // The failing source is moved here or into the stems below, depending on the same flag, so it
    // has one owner in either case.
    std::unique_ptr<ByteReader> film_source = c.film_fails ? std::move(failing) : source(film);
    std::optional<BedStems> stems;
    Shape shape;
    if (!c.film_fails) {
      shape = blend({{0, 1.0}}, 1, 1);
      stems = BedStems{std::move(failing), source(film), nullptr};
    }
    BedMix mix(2, shape, 0, std::move(film_source), std::move(stems));
    std::vector<std::uint8_t> into(block);
    const auto first = mix.read(into);
    ASSERT_TRUE(first) << first.error().message();
    // The first block must arrive whole: an error further on may not cost the caller audio that
    // was already complete.
    EXPECT_EQ(*first, block);
    const auto second = mix.read(into);
    ASSERT_FALSE(second);
    // The system's text for EIO is carried in the detail, so the cause stays visible behind the
    // general code.
    EXPECT_EQ(second.error().message(), R"(mix.bedUnreadable {"detail":"Input/output error"})");
  }
}

TEST(BedMix, AStemEndingMoreThanABlockBeforeTheFilmFails) {
  // A stem decoded whole matches the film's length; one that stops long before it is
  // truncated or damaged, and blending it would leave a hole in the bed.
  struct Case {
    std::size_t stem_frames;
    bool fails;
  };
  // The limit is exact: a stem of 33616 frames lacks one block of 16384 and passes, one of 33615
  // lacks a frame more and fails. The last case is a stem without any samples.
  for (const Case& c : std::vector<Case>{{50000 - 16384, false}, {50000 - 16385, true}, {0, true}}) {
    SCOPED_TRACE(c.stem_frames);
    const std::vector<float> film = signal(50000, 0.5f, 0.0f);
    const std::vector<float> stem(film.begin(), film.begin() + c.stem_frames);
    // The film doubles as a music stem of full length, so the effects stem is the one that the
    // error must name.
    BedMix mix(1, blend({{0, 1.0}}, 1, 1), 0, source(film),
               BedStems{source(film), source(stem), nullptr});
    const Read read = read_all(mix, 1 << 16);
    EXPECT_EQ(read.error.has_value(), c.fails);
    if (c.fails) {
      EXPECT_EQ(*read.error, R"(mix.bedUnreadable {"detail":"the effects stem ends before the film"})");
    } else {
      // Length follows the film, not the stems: 50000 frames come out even though the effects stop
      // at 33616.
      EXPECT_EQ(read.bytes.size(), 50000u * 4);
    }
  }
}

}  // namespace
}  // namespace dubdesk::bed_mix_test
