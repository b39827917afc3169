// Reading base64 text.
#include "core/base64.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace dubdesk {
namespace {

// Text is read in groups of four characters, with padding only in the last: TWE= gives the two
// bytes Ma, and TQ==TWFu is refused because more follows the padding. Characters in ignored are
// skipped wherever they stand; when they are not listed, a line break refuses the text.
TEST(Base64, DecodesPaddedGroupsAndRefusesEverythingElse) {
  const struct {
    const char* text;
    const char* ignored;
    // nullopt means refused, which differs from the empty string that empty text decodes to.
    std::optional<std::string> bytes;
  } cases[] = {
      {"", "", std::string()},
      {"TWFu", "", std::string("Man")},
      {"TWE=", "", std::string("Ma")},
      {"TQ==", "", std::string("M")},
      {"AP8A/w==", "", std::string("\0\xff\0\xff", 4)},
      {"+/+/", "", std::string("\xfb\xff\xbf")},
      {"TW\nFu\r\n TQ==", " \r\n", std::string("ManM")},
      {"TW\nFu", "", std::nullopt},
      {"TWF", "", std::nullopt},
      {"TQ=", "", std::nullopt},
      {"T===", "", std::nullopt},
      {"TQ==TWFu", "", std::nullopt},
      {"TQ===", "", std::nullopt},
      {"TW=u", "", std::nullopt},
      {"TW-u", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_base64(c.text, c.ignored), c.bytes) << c.text;
}

}  // namespace
}  // namespace dubdesk
