#include "project/project_id.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <system_error>
#include <utility>

#include <unicode/uchar.h>

#include "core/utf8_text.hpp"
#include "project/project_dir.hpp"

namespace dubdesk {

namespace {

constexpr std::size_t kMaxBaseLength = 40;

// Ukrainian letters by their small form, and the apostrophes, which vanish like the soft
// sign.
constexpr std::array<std::pair<char32_t, std::string_view>, 36> kLatin = {{
    {U'а', "a"},  {U'б', "b"},  {U'в', "v"},  {U'г', "h"},  {U'ґ', "g"},  {U'д', "d"},
    {U'е', "e"},  {U'є', "ie"}, {U'ж', "zh"}, {U'з', "z"},  {U'и', "y"},  {U'і', "i"},
    {U'ї', "i"},  {U'й', "i"},  {U'к', "k"},  {U'л', "l"},  {U'м', "m"},  {U'н', "n"},
    {U'о', "o"},  {U'п', "p"},  {U'р', "r"},  {U'с', "s"},  {U'т', "t"},  {U'у', "u"},
    {U'ф', "f"},  {U'х', "kh"}, {U'ц', "ts"}, {U'ч', "ch"}, {U'ш', "sh"}, {U'щ', "shch"},
    {U'ь', ""},   {U'ю', "iu"}, {U'я', "ia"}, {U'\'', ""},  {U'\u02BC', ""}, {U'\u2019', ""},
}};

const std::string_view* latin_of(char32_t c) {
  // Looked up by the simple lower-case form, so capitals map the same way; for every
  // character whose full lower-case form begins with a table letter, that is the letter.
  const auto small = static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  for (const auto& [letter, latin] : kLatin) {
    if (letter == small) return &latin;
  }
  return nullptr;
}

// Appends a hyphen unless the text already ends in one, so runs collapse as they form.
void append_hyphen(std::string& text) {
  if (text.empty() || text.back() != '-') text += '-';
}

}  // namespace

std::string project_id_base(std::string_view title) {
  std::string id;
  for (std::size_t pos = 0; pos < title.size();) {
    const char32_t c = next_char(title, pos);
    if (const std::string_view* latin = latin_of(c)) {
      id += *latin;
    } else if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) {
      id += static_cast<char>(c);
    } else if (c >= U'A' && c <= U'Z') {
      id += static_cast<char>(c - U'A' + U'a');
    } else {
      append_hyphen(id);
    }
  }
  const std::size_t begin = id.find_first_not_of('-');
  if (begin == std::string::npos) return "project";
  const std::size_t end = id.find_last_not_of('-') + 1;
  // The cut comes after the trim, so a cut id can end in a hyphen.
  return id.substr(begin, std::min(end - begin, kMaxBaseLength));
}

bool library_entry_exists(const std::filesystem::path& library, std::string_view name) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(library / name, error);
  return !error && std::filesystem::exists(status);
}

std::string new_project_id(std::string_view title,
                           const std::optional<std::filesystem::path>& library) {
  std::string base = project_id_base(title);
  if (!library || !library_entry_exists(*library, base)) return base;
  for (std::uint64_t number = 2;; ++number) {
    std::string candidate = base + "-" + std::to_string(number);
    if (!library_entry_exists(*library, candidate)) return candidate;
  }
}

std::string new_project_id(const ProjectRegistry& registry, std::string_view title) {
  auto library = library_dir(registry);
  return new_project_id(title, library ? std::optional(std::move(*library)) : std::nullopt);
}

}  // namespace dubdesk
