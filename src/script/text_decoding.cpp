/*
 * Decodes the raw bytes of a script into UTF-8 with LF line ends and reports which encoding was
 * used. decode_script_text strips a byte order mark, settles the encoding from the caller's
 * choice, the mark or the bytes themselves, and runs the matching decoder. is_utf32_text is a
 * separate test built on the same mark and detection steps.
 */
#include "script/text_decoding.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include <unicode/ucnv.h>
#include <unicode/utf8.h>

#include "core/utf8.hpp"
#include "core/utf8_text.hpp"

namespace dubdesk {
namespace {

constexpr char32_t kReplacement = U'\uFFFD';
// A multiple of four, so a full sample ends on a UTF-32 unit boundary.
constexpr std::size_t kSampleBytes = 4096;

}  // namespace

std::string utf16_text(std::string_view bytes, bool little_endian) {
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 2);
  // A lead surrogate waiting for its trail in the next unit.
  std::optional<char16_t> lead;
  const std::size_t pairs = bytes.size() / 2;
  for (std::size_t i = 0; i < pairs; ++i) {
    const auto first = static_cast<std::uint8_t>(bytes[2 * i]);
    const auto second = static_cast<std::uint8_t>(bytes[2 * i + 1]);
    const auto unit = static_cast<char16_t>(little_endian ? (second << 8) | first
                                                          : (first << 8) | second);
    const bool is_lead = unit >= 0xD800 && unit <= 0xDBFF;
    const bool is_trail = unit >= 0xDC00 && unit <= 0xDFFF;
    if (lead) {
      if (is_trail) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        append_utf8(out, 0x10000 + ((char32_t(*lead) - 0xD800) << 10) + (unit - 0xDC00));
        lead.reset();
        continue;
      }
      // Only the unpaired lead is replaced; the current unit is then handled on its own and may be
      // a new lead.
      append_utf8(out, kReplacement);
      lead.reset();
    }
    if (is_lead) {
      lead = unit;
    } else {
      append_utf8(out, is_trail ? kReplacement : char32_t(unit));
    }
  }
  // One replacement stands for whatever is cut off at the end, be it a waiting lead, an odd byte
  // or both.
  if (lead || bytes.size() % 2 != 0) append_utf8(out, kReplacement);
  return out;
}

namespace {

// The code page's 256 characters, taken once from ICU's Windows table (which maps every
// byte, 0x98 included, as the Encoding Standard's index does).
const std::array<char32_t, 256>& windows_1251_table() {
  static const std::array<char32_t, 256> table = [] {
    std::array<char32_t, 256> chars{};
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open("windows-1251", &status);
    for (int byte = 0; byte < 256; ++byte) {
      // Upper bytes start as the replacement and keep it if the converter did not open or has no
      // single unit for them.
      chars[byte] = byte < 0x80 ? char32_t(byte) : kReplacement;
      if (byte < 0x80 || U_FAILURE(status)) continue;
      const char in = static_cast<char>(byte);
      UChar unit[2];
      // A fresh status for each byte: ICU calls do nothing when handed a failed one, so a single
      // bad byte would spoil the rest.
      UErrorCode one = U_ZERO_ERROR;
      const std::int32_t length = ucnv_toUChars(converter, unit, 2, &in, 1, &one);
      if (U_SUCCESS(one) && length == 1) chars[byte] = unit[0];
    }
    ucnv_close(converter);
    return chars;
  }();
  return table;
}

std::string decode_windows_1251(std::string_view bytes) {
  const auto& table = windows_1251_table();
  std::string out;
  out.reserve(bytes.size() * 2);
  // char may be signed; without the cast, bytes from 0x80 up would become wrong indexes.
  for (char byte : bytes) append_utf8(out, table[static_cast<std::uint8_t>(byte)]);
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const auto length = static_cast<std::int64_t>(bytes.size());
  std::int64_t i = 0;
  while (i < length) {
    if (data[i] < 0x80) {
      ++i;
      continue;
    }
    // A sequence is at most four bytes; the decoder sees only that window.
    const auto window = static_cast<std::int32_t>(std::min<std::int64_t>(4, length - i));
    std::int32_t used = 0;
    UChar32 c = 0;
    U8_NEXT(data + i, used, window, c);
    // U8_NEXT makes c negative for an ill-formed sequence, including one cut short by the end of
    // the input.
    if (c < 0) return false;
    i += used;
  }
  return true;
}

EncodingChoice detect_encoding(std::string_view bytes) {
  const std::string_view sample = bytes.substr(0, kSampleBytes);
  std::uint64_t even = 0;
  std::uint64_t odd = 0;
  for (std::size_t i = 0; i < sample.size(); ++i) {
    if (sample[i] == '\0') ++(i % 2 == 0 ? even : odd);
  }
  const std::uint64_t size = sample.size();
  // Characters below U+0100 have a zero high byte, which sits at odd offsets in little endian.
  // Zeros there must outnumber the even ones at least 8 to 1 and exceed 2% of the sample: 1500 odd
  // and 100 even in 4096 bytes pass, as 800 <= 1500 and 75000 > 4096.
  if (8 * even <= odd && 50 * odd > size) return EncodingChoice::Utf16Le;
  if (8 * odd <= even && 50 * even > size) return EncodingChoice::Utf16Be;
  // Checks all the bytes, as a cut sample could split a sequence. Empty input ends up here as
  // UTF-8.
  return is_valid_utf8(bytes) ? EncodingChoice::Utf8 : EncodingChoice::Windows1251;
}

// Shortens the caller's view when it finds a mark. The UTF-32 little-endian mark also starts with
// FF FE, so it has to be tested for beforehand.
std::optional<EncodingChoice> take_byte_order_mark(std::string_view& bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    return EncodingChoice::Utf8;
  }
  if (bytes.starts_with("\xFF\xFE")) {
    bytes.remove_prefix(2);
    return EncodingChoice::Utf16Le;
  }
  if (bytes.starts_with("\xFE\xFF")) {
    bytes.remove_prefix(2);
    return EncodingChoice::Utf16Be;
  }
  return std::nullopt;
}

std::string lf_line_ends(std::string text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      out += text[i];
    } else {
      out += '\n';
      // CR LF counts as one line end and a lone CR as another: "a\r\n\rb" becomes "a\n\nb".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    }
  }
  return out;
}

// Every whole 32-bit unit of the sample a scalar value, not all of them zero.
bool units_are_scalars(std::string_view sample, bool little_endian) {
  bool any = false;
  for (std::size_t at = 0; at + 4 <= sample.size(); at += 4) {
    std::uint32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
      // Takes the most significant byte first: 41 00 00 00 is 0x41 in little endian, but
      // 0x41000000 in big endian, which is out of range.
      const auto byte = static_cast<std::uint8_t>(sample[at + (little_endian ? 3 - i : i)]);
      unit = unit << 8 | byte;
    }
    if (unit > 0x10FFFF || (unit >= 0xD800 && unit <= 0xDFFF)) return false;
    any = any || unit != 0;
  }
  return any;
}

}  // namespace

bool is_utf32_text(std::string_view bytes) {
  if (bytes.starts_with(std::string_view("\xFF\xFE\0\0", 4)) ||
      bytes.starts_with(std::string_view("\0\0\xFE\xFF", 4))) {
    return true;
  }
  if (take_byte_order_mark(bytes)) return false;
  if (bytes.size() % 4 != 0) return false;
  const EncodingChoice detected = detect_encoding(bytes);
  // UTF-16 must be ruled out first, since its pairs can look like scalar values: "A" and a line
  // feed, 41 00 0A 00, read as 0xA0041. ASCII in UTF-32 has zeros at both even and odd offsets,
  // two to one, and so is not mistaken for UTF-16.
  if (detected == EncodingChoice::Utf16Le || detected == EncodingChoice::Utf16Be) return false;
  const std::string_view sample = bytes.substr(0, kSampleBytes);
  return units_are_scalars(sample, true) || units_are_scalars(sample, false);
}

DecodedText decode_script_text(std::string_view bytes, EncodingChoice choice) {
  // The mark is removed even when the caller names an encoding, but it decides the encoding only
  // for Automatic.
  const std::optional<EncodingChoice> mark = take_byte_order_mark(bytes);
  EncodingChoice used = choice;
  if (used == EncodingChoice::Automatic) used = mark ? *mark : detect_encoding(bytes);
  switch (used) {
    case EncodingChoice::Utf16Le:
      return {lf_line_ends(utf16_text(bytes, true)), "utf-16le"};
    case EncodingChoice::Utf16Be:
      return {lf_line_ends(utf16_text(bytes, false)), "utf-16be"};
    case EncodingChoice::Windows1251:
      return {lf_line_ends(decode_windows_1251(bytes)), "windows-1251"};
    case EncodingChoice::Utf8:
    // Automatic has been resolved by now; the case only completes the switch.
    case EncodingChoice::Automatic:
      break;
  }
  return {lf_line_ends(utf8_lossy(bytes)), "utf-8"};
}

}  // namespace dubdesk
