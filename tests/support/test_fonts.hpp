#pragma once
// Small TrueType fonts made by the tests, with exactly the tables and values a case needs:
// names, the OS/2 version, length, weight, selection flags, capital and x-height, the "H"
// glyph's height, the post table's pitch and italic angle, and a weight axis.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dubdesk::testing {

struct TestName {
  std::uint16_t name_id = 1;
  std::string text;  // UTF-8, written as UTF-16 big-endian
  std::uint16_t platform = 3;
  std::uint16_t encoding = 1;
  std::uint16_t language = 1033;
};

struct TestOs2 {
  std::uint16_t version = 4;
  std::optional<std::size_t> length;  // cut the table to this many bytes
  std::uint16_t weight = 400;
  std::uint16_t selection = 0x40;  // bit 0 italic, bit 9 oblique
  std::int16_t x_height = 500;
  std::int16_t cap_height = 700;
};

struct TestFont {
  std::uint16_t units_per_em = 1000;
  std::vector<TestName> names;
  std::optional<TestOs2> os2 = TestOs2{};
  std::optional<std::int16_t> h_top = 700;  // none: "H" is not in the character map
  bool fixed_pitch = false;
  std::int32_t italic_angle = 0;  // 16.16 fixed point
  bool weight_axis = false;
};

// A font named by family (name id 1), full name (4) and PostScript name (6).
TestFont named_test_font(const std::string& family, std::uint16_t weight = 400,
                         const std::string& style = "Regular");

std::string test_font_bytes(const TestFont& font);
// The same tables in a WOFF 1.0 wrapper, stored uncompressed.
std::string woff_wrapped(const std::string& sfnt);

}  // namespace dubdesk::testing
