#include "package/package_file_name.hpp"

#include "core/utf8_text.hpp"

namespace dubdesk {
namespace {

constexpr std::string_view kExtension = ".dubdesk";
constexpr std::size_t kMaxChars = 150;
constexpr std::size_t kMaxNameBytes = 255;  // a file name on Linux

bool is_replaced(char32_t c) {
  return c < 32 || (c >= 127 && c <= 159) || std::u32string_view(U"<>:\"/\\|?*").find(c) !=
                                                  std::u32string_view::npos;
}

std::string_view trim_dots(std::string_view text) {
  const std::size_t begin = text.find_first_not_of('.');
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of('.') - begin + 1);
}

// The longest start of the text of at most kMaxChars characters that fits with the
// extension into one file name.
std::string_view cut(std::string_view text) {
  std::size_t end = 0;
  std::size_t chars = 0;
  for (std::size_t pos = 0; pos < text.size() && chars < kMaxChars; ++chars) {
    next_char(text, pos);
    if (pos + kExtension.size() > kMaxNameBytes) break;
    end = pos;
  }
  return text.substr(0, end);
}

}  // namespace

std::string package_file_name(std::string_view text) {
  std::string safe;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_char(text, pos);
    append_utf8(safe, is_replaced(c) ? U'_' : c);
  }
  std::string name(trim_white_space(cut(trim_dots(trim_white_space(safe)))));
  if (name.empty()) name = "Dubdesk";
  return name + std::string(kExtension);
}

}  // namespace dubdesk
