/*
 * Runs three text predicates over tables of accepted and refused strings, where many refused
 * entries differ from a valid one by a single detail, so a failure points at one rule.
 */
#include "core/text_checks.hpp"

#include <gtest/gtest.h>

#include <string>

namespace dubdesk {
namespace {

TEST(TextChecks, IsUuid) {
  struct Case {
    std::string text;
    bool uuid;
  };
  // Hyphens must split lowercase hex digits 8-4-4-4-12. The entry starting "1b4e28b-a" still has
  // 36 characters, so its misplaced hyphen alone must refuse it.
  const Case cases[] = {
      {"1b4e28ba-2fa1-41d2-883f-0016d3cca427", true},
      {"00000000-0000-0000-0000-000000000000", true},
      {"1B4E28BA-2FA1-41D2-883F-0016D3CCA427", false},
      {"1b4e28ba-2fa1-41d2-883f-0016d3cca42A", false},
      {"{1b4e28ba-2fa1-41d2-883f-0016d3cca427}", false},
      {"1b4e28ba2fa141d2883f0016d3cca427", false},
      {"1b4e28b-a2fa1-41d2-883f-0016d3cca427", false},
      {"1b4e28ba-2fa1-41d2-883f-0016d3cca427 ", false},
      {"1b4e28ba-2fa1-41d2-883f-0016d3cca4g7", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_uuid(c.text), c.uuid) << c.text;
}

// For example '/' (0x2F) sits just below '0' (0x30). The text with a NUL is built with its length,
// 3, because otherwise it would end after "a" and be accepted.
TEST(TextChecks, IsKeyText) {
  struct Case {
    std::string text;
    bool key;
  };
  // The bytes on either side of each allowed range, and bytes that are no ASCII at all.
  const Case cases[] = {
      {"", true},
      {"azAZ09-_", true},
      {"L12b", true},
      {"a/", false},
      {"a:", false},
      {"a@", false},
      {"a[", false},
      {"a`", false},
      {"a{", false},
      {"a.b", false},
      {"a b", false},
      {std::string("a\0b", 3), false},
      {"\xC3\xA9", false},  // é
      {"\xFF", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_key_text(c.text), c.key) << c.text;
}

TEST(TextChecks, EmailLooksValid) {
  // 250 letters and the 4 bytes of "@b.c" make 254, the longest accepted; one more letter gives
  // 255, which is refused.
  const std::string local254 = std::string(250, 'a') + "@b.c";
  struct Case {
    std::string text;
    bool valid;
  };
  // The non-breaking space literal is split before "c" because a hex escape would otherwise take
  // the c as another digit.
  const Case cases[] = {
      {"a@b.c", true},
      {"ім'я@пошта.укр", true},
      {local254, true},
      {"a" + local254, false},
      {"@b.c", false},
      {"a@bc", false},
      {"a@.b.c", false},
      {"a@b.c.", false},
      {"a@b.c@d.e", false},
      {"a@b@c.d", false},
      {"a b@c.d", false},
      {"a@b.c\t", false},
      {"a@b\n.c", false},
      {"a@b.\r c", false},
      {"a@b.c\xE2\x80\x83", false},  // em space
      {"a@b.\xC2\xA0"
       "c",
       false},                   // non-breaking space
      {"a@b.c\xC2\x85", false},  // next line
      {"a\x01@b.c", false},
      {"a\x7F@b.c", false},
      {"a\xFF@b.c", false},
      {"", false},
      {"a.b.c", false},
  };
  for (const Case& c : cases) EXPECT_EQ(email_looks_valid(c.text), c.valid) << c.text;
}

}  // namespace
}  // namespace dubdesk
