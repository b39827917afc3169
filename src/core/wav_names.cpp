/*
 * Accepts a file name by its length, ending and characters, which leaves no room for a path
 * separator.
 */
#include "core/wav_names.hpp"

#include <algorithm>

namespace dubdesk {

bool is_safe_wav_name(std::string_view name) {
  if (name.size() < 4 || name.size() > 80 || !name.ends_with(".wav") || name.front() == '.') {
    return false;
  }
  // Single dots pass the character test below, so a pair needs its own.
  if (name.find("..") != std::string_view::npos) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           c == '-' || c == '.' || c == '_';
  });
}

}  // namespace dubdesk
