/*
 * Changes or compares letters byte by byte through one helper, so lowering and comparing follow
 * the same rule.
 */
#include "core/ascii_case.hpp"

#include <algorithm>

namespace dubdesk {
namespace {

// 'K' gives 75 - 65 + 97 = 107, 'k'. Bytes outside A to Z, those of multi-byte characters
// included, stay as they are.
char lower_letter(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lower_letter);
  return out;
}

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // With both ends given, std::equal is false for texts of different length and does not read past
  // the shorter one.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return lower_letter(x) == lower_letter(y); });
}

bool is_ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace dubdesk
