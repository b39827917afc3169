/*
 * Encodes floats as 24-bit WAV in two ways, in one call and through a streaming writer, and checks
 * that both give the same bytes. A shared JSON table fixes the expected header and data for the
 * single call, which then serves as the measure for the writer. The writer needs begin, then its
 * pieces, then finish, and has to pass on a refusal from its sink.
 */
#include "audio_file/wav24.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "core/json/json.hpp"

namespace dubdesk {
namespace {

std::string hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (const char byte : bytes) {
    // The cast comes first because a plain char may be negative, and shifting it would then give
    // an index outside the digits.
    out += kDigits[static_cast<unsigned char>(byte) >> 4];
    out += kDigits[static_cast<unsigned char>(byte) & 15];
  }
  return out;
}

std::string without_spaces(std::string text) {
  std::erase(text, ' ');
  return text;
}

// A sample of the table: a number, or the name of a value JSON cannot hold.
float table_sample(const Json& value) {
  // JSON has no NaN or infinity, so the table spells them as strings; a name that is neither NaN
  // nor Infinity is read as minus infinity.
  if (value.is_number()) return static_cast<float>(value.get<double>());
  const std::string name = value.get<std::string>();
  if (name == "NaN") return std::numeric_limits<float>::quiet_NaN();
  return name == "Infinity" ? std::numeric_limits<float>::infinity()
                            : -std::numeric_limits<float>::infinity();
}

// The page's builder reads the same table (web/test/audio/wav_builder.test.ts).
TEST(Wav24, MeetsTheSharedCaseTable) {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" /
                  "wav24_cases.json");
  ASSERT_TRUE(in);
  const Json table = Json::parse(in);
  ASSERT_FALSE(table["cases"].empty());
  for (const Json& c : table["cases"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    std::vector<float> samples;
    for (const Json& value : c["samples"]) samples.push_back(table_sample(value));
    const std::string wav = encode_wav24(samples, c["rate"].get<std::uint32_t>());
    // Has to hold before the cuts below, since substr throws when it starts past the end.
    ASSERT_GE(wav.size(), kWav24HeaderBytes);
    EXPECT_EQ(hex(wav.substr(0, kWav24HeaderBytes)), without_spaces(c["header"]));
    EXPECT_EQ(hex(wav.substr(kWav24HeaderBytes)), without_spaces(c["data"]));
    EXPECT_EQ(wav.size(), wav24_file_bytes(samples.size()));
  }
}

// A sink that refuses every write after the first `accepted`.
class RefusingSink final : public WavSink {
 public:
  explicit RefusingSink(int accepted) : accepted_(accepted) {}
  Status write(std::string_view bytes) override {
    // The counter drops on each call, so with accepted at 1 the first write passes and all later
    // ones are refused. Rewriting the header is not counted.
    if (accepted_-- <= 0) return Unexpected(error_new(ErrorCode::Io));
    return memory_.write(bytes);
  }
  Status rewrite_header(std::string_view header) override { return memory_.rewrite_header(header); }

 private:
  int accepted_;
  MemorySink memory_;
};

TEST(Wav24, StreamsPiecesAndSilenceAsOneFile) {
  const std::vector<float> first = {0.5F, -0.25F};
  const std::vector<float> last = {1.0F};
  // More silence than one write of zeros holds.
  constexpr std::uint64_t kSilence = 5000;
  // Builds the same audio as one vector of 2 + 5000 + 1 = 5003 samples, the silence being plain
  // zeros.
  std::vector<float> whole = first;
  whole.resize(first.size() + kSilence, 0.0F);
  whole.insert(whole.end(), last.begin(), last.end());

  // The count announced first is what comes, and then it is not.
  for (const std::uint32_t announced : {static_cast<std::uint32_t>(whole.size()), 7U}) {
    SCOPED_TRACE(announced);
    MemorySink sink;
    Wav24Writer writer(sink, 44100);
    // With 7 announced the header written first is wrong, so the final comparison holds only if
    // the writer puts the true count in afterwards.
    ASSERT_TRUE(writer.begin(announced));
    ASSERT_TRUE(writer.add(first));
    ASSERT_TRUE(writer.add_silence(kSilence));
    ASSERT_TRUE(writer.add(last));
    ASSERT_TRUE(writer.finish());
    EXPECT_EQ(writer.samples(), whole.size());
    EXPECT_EQ(sink.wav(), encode_wav24(whole, 44100));
  }
}

TEST(Wav24, GivesTheSinksRefusal) {
  const std::vector<float> samples = {0.5F};
  // One sample is three data bytes, an odd count that RIFF pads with one more, so a run takes at
  // least three writes and a refusal is met with 0, 1 or 2 accepted.
  for (int accepted = 0; accepted < 3; ++accepted) {
    RefusingSink sink(accepted);
    Wav24Writer writer(sink, 48000);
    Status status = writer.begin(1);
    // Each step runs only if the one before succeeded, so the first refusal is kept and not
    // overwritten by a later result.
    if (status) status = writer.add(samples);
    if (status) status = writer.finish();
    ASSERT_FALSE(status) << accepted;
    EXPECT_EQ(status.error().code, ErrorCode::Io);
  }
}

}  // namespace
}  // namespace dubdesk
