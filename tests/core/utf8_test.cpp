/*
 * Checks that ill-formed UTF-8 is replaced while well-formed text comes through unchanged.
 */
#include "core/utf8.hpp"

#include <gtest/gtest.h>

namespace dubdesk {
namespace {

TEST(Utf8Lossy, ReplacesEachIllFormedPart) {
  const std::string fffd = "\xEF\xBF\xBD";
  struct Case {
    std::string bytes;
    std::string text;
  };
  // A cut-off sequence with a valid beginning yields one replacement; in the overlong, surrogate
  // and out-of-range cases each byte yields its own.
  const Case cases[] = {
      {"", ""},
      {"plain", "plain"},
      {"Проєкт 😀", "Проєкт 😀"},
      {"a\xFF"
       "b",
       "a" + fffd + "b"},
      {"\xE2\x82", fffd},                               // cut-off sequence
      {"\xC0\xAF", fffd + fffd},                        // overlong
      {"\xED\xA0\x80", fffd + fffd + fffd},             // surrogate
      {"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(utf8_lossy(c.bytes), c.text);
}

}  // namespace
}  // namespace dubdesk
