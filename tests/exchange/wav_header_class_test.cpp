// The quick WAV header check on the first bytes of a file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "audio_file/supported_rates.hpp"
#include "exchange/wav_header_class.hpp"

namespace dubdesk {
namespace {

// Low byte first, as RIFF stores its numbers.
void put16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}
void put32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// UINT32_MAX stands for "declare the real size", so that value itself cannot be declared. An odd
// body gets a pad byte that the size does not count: "abc" declares 3 and takes up 4 bytes.
std::string chunk(const std::string& id, const std::string& body, std::uint32_t declared = UINT32_MAX) {
  std::string out = id;
  put32(out, declared == UINT32_MAX ? static_cast<std::uint32_t>(body.size()) : declared);
  out += body;
  if (body.size() % 2 == 1) out += '\0';
  return out;
}

// Unless overridden, the byte rate follows from the other fields: 48000 * 1 * 24 / 8 = 144000. An
// override of 0 is a value of its own, different from leaving the argument out.
std::string fmt(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits,
                std::optional<std::uint32_t> byte_rate = {}, bool extensible = false) {
  std::string body;
  put16(body, tag);
  put16(body, channels);
  put32(body, rate);
  put32(body, byte_rate.value_or(rate * channels * bits / 8));
  put16(body, static_cast<std::uint16_t>(channels * bits / 8));
  put16(body, bits);
  // 2 + 2 + 4 + 16 bytes, which makes a body of 40. The sub-format is filler, so a case expecting
  // Studio also shows that it is not judged.
  if (extensible) body += std::string(24, '\x01');  // cbSize, valid bits, mask, sub-format
  return chunk("fmt ", body);
}

// The form header and the chunks; a data chunk declares `data` bytes but holds 16.
std::string wav(const std::string& chunks) {
  std::string out = "RIFF";
  // The form size counts the four bytes of "WAVE" but not the eight of "RIFF" and the size itself.
  put32(out, static_cast<std::uint32_t>(chunks.size() + 4));
  return out + "WAVE" + chunks;
}

std::string data(std::uint32_t declared) { return chunk("data", std::string(16, '\0'), declared); }

// The view points into the string, which must outlive the call.
WavHeaderLook look(const std::string& bytes) {
  return classify_wav_header({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

TEST(ClassifyWavHeader, JudgesTheFirstBytes) {
  using enum WavHeaderClass;
  // 144072 bytes at 144000 a second give 1.0005 seconds, a length that a whole-second result would
  // miss.
  const std::string take = wav(fmt(1, 1, 48000, 24) + data(144072));
  struct Case {
    std::string name;
    std::string bytes;
    WavHeaderLook out;
  };
  // Seconds are the declared data size over the byte rate, whatever the bytes hold: the bare data
  // header declares 0x17700 = 96000 bytes, which at 96000 a second is 1.0. A byte rate of 0 must
  // give 0 seconds. An expectation of {} is a default look, for input where no format followed by
  // a data header is found.
  const std::vector<Case> cases = {
      {"a studio take", take, {Studio, 1.0005}},
      {"16 bits", wav(fmt(1, 1, 44100, 16) + data(88200)), {Studio, 1.0}},
      {"extensible", wav(fmt(0xFFFE, 1, 48000, 16, {}, true) + data(96000)), {Studio, 1.0}},
      {"stereo", wav(fmt(1, 2, 48000, 24) + data(288000)), {Other, 1.0}},
      {"8 bits", wav(fmt(1, 1, 8000, 8) + data(8000)), {Other, 1.0}},
      {"float", wav(fmt(3, 1, 48000, 32) + data(192000)), {Other, 1.0}},
      {"a rate outside the twelve", wav(fmt(1, 1, 12000, 16) + data(24000)), {Other, 1.0}},
      {"a byte rate of 0", wav(fmt(1, 1, 48000, 16, 0u) + data(96000)), {Studio, 0.0}},
      {"odd chunk padding before fmt", wav(chunk("LIST", "abc") + fmt(1, 1, 48000, 16) + data(48000)),
       {Studio, 0.5}},
      {"a later fmt replaces an earlier", wav(fmt(1, 2, 48000, 16) + fmt(1, 1, 48000, 16) + data(96000)),
       {Studio, 1.0}},
      {"data before fmt", wav(data(96000) + fmt(1, 1, 48000, 16)), {}},
      {"no data", wav(fmt(1, 1, 48000, 16)), {}},
      {"only the data header in the bytes", wav(fmt(1, 1, 48000, 16)) + "data" + std::string("\x00\x77\x01\x00", 4),
       {Studio, 1.0}},
      {"a data header cut by the end", wav(fmt(1, 1, 48000, 16)) + "data\x00", {}},
      {"a fmt cut by the end", take.substr(0, 12 + 8 + 10), {}},
      {"a chunk running past the bytes", wav(chunk("JUNK", std::string(100, 'j')) + fmt(1, 1, 48000, 16) +
                                             data(96000)).substr(0, 60), {}},
      {"fewer than 20 bytes", take.substr(0, 19), {}},
      {"fewer than 12 bytes", "RIFF", {}},
      {"no RIFF", "RIFX" + take.substr(4), {}},
      {"an RF64 form", "RF64" + take.substr(4), {}},
      {"no WAVE", take.substr(0, 8) + "AVI " + take.substr(12), {}},
      {"text", "just some text, not a sound file", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WavHeaderLook got = look(c.bytes);
    EXPECT_EQ(got.kind, c.out.kind);
    EXPECT_DOUBLE_EQ(got.seconds, c.out.seconds);
  }
  // At 24 bits mono a frame takes 3 bytes, so rate * 3 is one second at each rate.
  for (std::uint32_t rate : kSupportedRates) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(look(wav(fmt(1, 1, rate, 24) + data(rate * 3))).kind, Studio);
  }
}

TEST(ClassifyWavHeader, AFmtWhoseFieldsPassTheBytesIsPassedOver) {
  // The fmt header is in the bytes but its fields are not: the walk goes past it to a
  // data chunk that then has no format.
  std::string head = wav("");
  head += "fmt ";
  // The declared size of 4 leads the walk on to "data". The sixteen bytes of fields would run from
  // offset 20 to 36, but the whole input ends at 32.
  put32(head, 4);
  head += "abcd";
  head += "data";
  put32(head, 100);
  EXPECT_EQ(look(head).kind, WavHeaderClass::Unrecognised);
}

}  // namespace
}  // namespace dubdesk
