#pragma once
// Font files the user adds: checked, copied into the fonts folder under a name made from the
// file's name and a digest of its content, listed, handed over and removed.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/host/dialogs.hpp"
#include "fonts/store.hpp"

namespace dubdesk {

inline constexpr std::uintmax_t kAddedFontMaxBytes = 33554432;  // 32 MiB
inline constexpr std::uint64_t kAddedFontMaxMb = 32;
inline constexpr std::size_t kAddedFontLimit = 64;

struct AddedFont {
  std::string id;  // the stored file name
  std::string name;
  bool mono = false;
  std::optional<double> cap;  // none for WOFF and WOFF2 files
  bool variable = false;
};

// "ttf", "otf", "woff" or "woff2" for a name ending in one of them in any ASCII case.
std::optional<std::string> font_extension(std::string_view file_name);
// At most 80 bytes; a stem of ASCII letters, digits, "-" and "_"; a font extension.
bool is_added_font_name(std::string_view name);
// The name a picked file is stored under: its reduced stem, "-", eight hexadecimal digits of
// the content's SHA-1 digest, and the canonical extension (which the caller has checked).
std::string added_font_stored_name(const std::filesystem::path& picked, std::string_view content,
                                   std::string_view extension);

// The font facts of a file's content; the id is the file name. "request.invalid" for a name
// without a font extension, "font.invalid" ("file", and "detail" when parsing failed).
Result<AddedFont> check_font_file(std::string_view file_name, std::string bytes);

// "request.invalid" "not an added font's name" when the id breaks the name rule.
Result<std::filesystem::path> added_font_path(const Store& store, std::string_view id);

// The added fonts of the fonts folder by lower-cased name, then id. Files that break the name
// rule, exceed 32 MiB, cannot be read or fail the check are left out.
std::vector<AddedFont> list_added_fonts(const Store& store);

// Asks for a font file and copies it in; none when the user cancels.
Result<std::optional<AddedFont>> add_font(const Store& store, Dialogs& dialogs,
                                          std::string title);
Result<std::string> font_file(const Store& store, std::string_view id);
Status remove_font(const Store& store, std::string_view id);

Json added_font_to_value(const AddedFont& font);

}  // namespace dubdesk
