/*
 * Checks that first_chars cuts by code points, not bytes: "Ёж" is two characters in four bytes.
 */
#include "core/utf8_text.hpp"

#include <gtest/gtest.h>

namespace dubdesk {
namespace {

TEST(Utf8Text, FirstCharsCountsScalarValues) {
  EXPECT_EQ(first_chars("Ёжик", 2), "Ёж");
  EXPECT_EQ(first_chars("ab", 5), "ab");
  EXPECT_EQ(first_chars("\U0001F600x", 1), "\U0001F600");
}

}  // namespace
}  // namespace dubdesk
