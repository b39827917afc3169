// Byte-order marks, forced and detected encodings, malformed input and line ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/text_decoding.hpp"

namespace dubdesk {
namespace {

using namespace std::string_literals;

// Splits each unit by shifting, so the result does not depend on the byte order of the machine:
// 'H' (0x0048) becomes 48 00 in little endian and 00 48 in big endian. No mark is written; a case
// that needs one puts it in front. Surrogates are not paired or checked, which lets the cases
// build lone ones.
std::string utf16(std::u16string_view text, bool little_endian) {
  std::string bytes;
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += little_endian ? low : high;
    bytes += little_endian ? high : low;
  }
  return bytes;
}

// A sample of `size` bytes of "a" with zero bytes at the first `even` even offsets and the
// first `odd` odd offsets.
std::string zero_pattern(std::size_t size, std::size_t even, std::size_t odd) {
  // `even` and `odd` may each be at most half of `size`, or the loops write past the end; for 4096
  // bytes that is 2048.
  std::string bytes(size, 'a');
  for (std::size_t i = 0; i < even; ++i) bytes[2 * i] = '\0';
  for (std::size_t i = 0; i < odd; ++i) bytes[2 * i + 1] = '\0';
  return bytes;
}

// A mark decides an automatic choice, but a forced choice overrides it. The mark's bytes are
// removed in both situations: EF BB BF before CF, forced to windows-1251, gives one letter and not
// four.
TEST(TextDecoding, MarksChoicesAndDetection) {
  struct Case {
    const char* what;
    std::string bytes;
    EncodingChoice choice;
    std::string text;
    std::string label;
  };
  const auto A = EncodingChoice::Automatic;
  // CF starts a two-byte UTF-8 sequence and F0 cannot continue it, so these bytes are not valid
  // UTF-8 and detection falls back to windows-1251.
  const std::string cp1251_privet = "\xCF\xF0\xE8\xE2\xE5\xF2";
  // The case with a few zero bytes has one zero in 50 bytes, exactly 2 %, which is not enough for
  // UTF-16; its s suffix keeps the text behind the NUL. A cut-off sequence such as E2 82 gives one
  // U+FFFD, not one per byte. The literal "a\xFF" "b" is split because the hex escape would
  // otherwise take in the b.
  const std::vector<Case> cases = {
      {"UTF-8 mark", "\xEF\xBB\xBFhi", A, "hi", "utf-8"},
      {"forced choice wins over the mark", "\xEF\xBB\xBF\xCF", EncodingChoice::Windows1251,
       "П", "windows-1251"},
      {"UTF-16LE mark and nothing", "\xFF\xFE", A, "", "utf-16le"},
      {"UTF-16BE mark", "\xFE\xFF" + utf16(u"Hi", false), A, "Hi", "utf-16be"},
      {"UTF-16LE mark read forced as UTF-8", "\xFF\xFE" "a", EncodingChoice::Utf8, "a", "utf-8"},
      {"ASCII as UTF-16LE without mark", utf16(u"Hello there", true), A, "Hello there",
       "utf-16le"},
      {"ASCII as UTF-16BE without mark", utf16(u"Hello there", false), A, "Hello there",
       "utf-16be"},
      {"Cyrillic in windows-1251", cp1251_privet, A, "Привет", "windows-1251"},
      {"valid UTF-8", "Привет", A, "Привет", "utf-8"},
      {"pure ASCII", "plain", A, "plain", "utf-8"},
      {"a few zero bytes are not UTF-16", "abc\0defghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLM"s,
       A, "abc\0defghijklmnopqrstuvwxyz0123456789ABCDEFGHIJKLM"s, "utf-8"},
      {"empty input", "", A, "", "utf-8"},
      {"malformed UTF-8 forced", "a\xFF" "b\xE2\x82", EncodingChoice::Utf8, "a\uFFFDb\uFFFD",
       "utf-8"},
      {"windows-1251 table", "\x88\x98\xA8\xB9", EncodingChoice::Windows1251, "€\u0098Ё№",
       "windows-1251"},
      {"UTF-16 surrogate pair", utf16(u"\U0001F600", true), EncodingChoice::Utf16Le,
       "\U0001F600", "utf-16le"},
      {"UTF-16 lone lead then a letter", utf16(u"\xD800" u"A", false), EncodingChoice::Utf16Be,
       "\uFFFDA", "utf-16be"},
      {"UTF-16 lone trail", utf16(u"\xDC00" u"B", true), EncodingChoice::Utf16Le, "\uFFFDB",
       "utf-16le"},
      {"UTF-16 lead at the end", utf16(u"C\xD801", true), EncodingChoice::Utf16Le, "C\uFFFD",
       "utf-16le"},
      {"UTF-16 odd final byte", utf16(u"D", true) + "E", EncodingChoice::Utf16Le, "D\uFFFD",
       "utf-16le"},
      {"CR and CR LF become LF", "a\rb\r\nc\n\rd", A, "a\nb\nc\n\nd", "utf-8"},
      {"CR in UTF-16", utf16(u"x\r\ny\rz", true), A, "x\ny\nz", "utf-16le"},
  };
  for (const auto& c : cases) {
    const DecodedText decoded = decode_script_text(c.bytes, c.choice);
    EXPECT_EQ(decoded.text, c.text) << c.what;
    // The label is checked as well because the text alone cannot show the encoding: "plain"
    // decodes to the same text as UTF-8 and as windows-1251.
    EXPECT_EQ(decoded.label, c.label) << c.what;
  }
}

TEST(TextDecoding, DetectionThresholdsOnZeroBytes) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string label;
  };
  // 300 zeros on each side are above 2 %, but neither side is within an eighth of the other, so
  // UTF-16 is ruled out. What remains is whether the bytes are valid UTF-8, and zero bytes are.
  std::string valid_past_sample = zero_pattern(4096, 300, 300) + "tail";
  // The single FF lies at offset 4096, just behind the sample. It still changes the result, so
  // validity is judged on the whole input and not on the sample alone.
  std::string invalid_past_sample = zero_pattern(4096, 300, 300) + "\xFF";
  // Two limits are tested from both sides. 2 % of 4096 is 81.92, so 82 zeros are enough and 81 are
  // not. The rarer side may have at most an eighth of the other: 2000 / 8 = 250 passes and 251
  // fails. Zeros mostly at odd offsets mean little endian, since ASCII has its zero high byte
  // there.
  const std::vector<Case> cases = {
      {"2000 odd, 10 even", zero_pattern(4096, 10, 2000), "utf-16le"},
      {"2000 even, 10 odd", zero_pattern(4096, 2000, 10), "utf-16be"},
      {"an eighth exactly still counts", zero_pattern(4096, 250, 2000), "utf-16le"},
      {"just above an eighth", zero_pattern(4096, 251, 2000), "utf-8"},
      {"just above 2 % of the sample", zero_pattern(4096, 0, 82), "utf-16le"},
      {"2 % or less", zero_pattern(4096, 0, 81), "utf-8"},
      {"300 of each, all valid", valid_past_sample, "utf-8"},
      {"300 of each, invalid past the sample", invalid_past_sample, "windows-1251"},
      // Only the first 4096 bytes are sampled: zeros further on do not count.
      {"zeros beyond the sample", std::string(4096, 'a') + std::string(4000, '\0'), "utf-8"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_script_text(c.bytes, EncodingChoice::Automatic).label, c.label) << c.what;
  }
}

}  // namespace
}  // namespace dubdesk
