/*
 * Keeps the font files a user picks in the store's folder, where the file name is the font's id.
 * Adding reads the picked file, derives the stored name from its stem and content, checks the
 * bytes and writes them atomically. No index is kept: the list is rebuilt by reading and checking
 * the folder's files at each call, and the limit on added fonts is counted from that list. Reading
 * and removing by id both go through the name rule first.
 */
#include "fonts/added_fonts.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <system_error>
#include <tuple>
#include <utility>

#include "core/ascii_case.hpp"
#include "core/digest.hpp"
#include "core/files.hpp"
#include "core/text_checks.hpp"
#include "core/utf8.hpp"
#include "core/utf8_text.hpp"
#include "fonts/font_name.hpp"
#include "fonts/parsed_face.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> kFontExtensions = {"ttf", "otf", "woff", "woff2"};

// The caller makes sure that four bytes exist from `at` on. The cast keeps bytes of 0x80 and above
// from being sign-extended: 00 00 01 2C gives 300.
std::uint32_t big_endian_u32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
  return value;
}

// The name's stem (its whole self without a "."), the part before its last "-" when it has
// one, cleaned by the font-name rule; "Font" when that leaves nothing.
std::string fallback_family_name(std::string_view file_name) {
  std::string stem = fs::path(std::string(file_name)).stem().string();
  if (stem.empty() || utf8_lossy(stem) != stem) stem = std::string(file_name);
  // Stored names end in "-" and eight digest digits, which must not show in the family name:
  // "Inter-1a2b3c4d.woff2" gives the stem "Inter-1a2b3c4d" and then "Inter".
  if (const std::size_t dash = stem.rfind('-'); dash != std::string::npos) stem.resize(dash);
  return clean_font_name(stem).value_or("Font");
}

AppError font_invalid(std::string_view file_name) {
  return error_new(ErrorCode::FontInvalid).with_string("file", std::string(file_name));
}

}  // namespace

std::optional<std::string> font_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  // A name ending in "." gives an empty extension here, which matches none of the known ones.
  const std::string extension = ascii_lower(file_name.substr(dot + 1));
  for (std::string_view known : kFontExtensions) {
    if (extension == known) return extension;
  }
  return std::nullopt;
}

bool is_added_font_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // A dot at 0 means an empty stem, as in ".ttf". The limit of 80 leaves room for the longest name
  // `added_font_stored_name` makes: 48 + 1 + 8 + 1 + 5 = 63 bytes.
  if (name.size() > 80 || dot == std::string_view::npos || dot == 0) return false;
  return is_key_text(name.substr(0, dot)) && font_extension(name).has_value();
}

std::string added_font_stored_name(const fs::path& picked, std::string_view content,
                                   std::string_view extension) {
  const std::string stem = picked.stem().string();
  std::string kept;
  // A stem that is not valid UTF-8 is dropped whole and becomes "font". From others only ASCII
  // letters, digits and "_" stay, so the one "-" in the result is the one before the digest: "Open
  // Sans-Bold" becomes "OpenSansBold-" and the digits.
  if (utf8_lossy(stem) == stem) {
    for (char c : stem) {
      if (is_ascii_alnum(c) || c == '_') kept += c;
      if (kept.size() == 48) break;
    }
  }
  if (kept.empty()) kept = "font";
  return kept + "-" + sha1_hex(content).substr(0, 8) + "." + std::string(extension);
}

Result<AddedFont> check_font_file(std::string_view file_name, std::string bytes) {
  const std::optional<std::string> extension = font_extension(file_name);
  if (!extension) return Unexpected(error_invalid("a font file is ttf, otf, woff or woff2"));
  AddedFont font;
  font.id = std::string(file_name);
  if (*extension == "woff" || *extension == "woff2") {
    const char* signature = *extension == "woff" ? "wOFF" : "wOF2";
    // The size test comes first because the next two read up to byte 11. A WOFF header states the
    // whole file's length at offset 8, so a file cut from 5000 to 4000 bytes is refused.
    if (bytes.size() < 12 || std::memcmp(bytes.data(), signature, 4) != 0 ||
        big_endian_u32(bytes, 8) != bytes.size()) {
      return Unexpected(font_invalid(file_name));
    }
    // WOFF files are not parsed, so the name comes from the file name and `mono`, `cap` and
    // `variable` keep their defaults.
    font.name = fallback_family_name(file_name);
    return font;
  }
  auto face = parse_face(std::move(bytes), 0);
  if (!face) return Unexpected(font_invalid(file_name).with_detail(face.error()));
  // In OpenType's name table 16 is the typographic family; 1 is the older family name, which may
  // include a style such as "Light", so it is only the second choice.
  std::optional<std::string> name = clean_font_name(face_name(*face, 16));
  if (!name) name = clean_font_name(face_name(*face, 1));
  font.name = name ? std::move(*name) : fallback_family_name(file_name);
  font.mono = is_fixed_pitch(*face);
  font.cap = cap_ratio(*face);
  font.variable = has_weight_axis(*face);
  return font;
}

Result<fs::path> added_font_path(const Store& store, std::string_view id) {
  if (!is_added_font_name(id)) return Unexpected(error_invalid("not an added font's name"));
  // `font_file` and `remove_font` get their paths here, so an id is joined to the folder only
  // after it has passed the name rule.
  return store.folder / std::string(id);
}

std::vector<AddedFont> list_added_fonts(const Store& store) {
  std::vector<AddedFont> fonts;
  std::error_code failure;
  fs::directory_iterator entries(store.folder, failure);
  // A folder that cannot be opened, such as one not made yet, counts as having no fonts.
  if (failure) return fonts;
  // A file over the limit is never read whole: the reader refuses it from its size.
  const ReadLimit limit{kAddedFontMaxBytes, error_new(ErrorCode::FontTooBig)};
  // Passing `failure` to `increment` keeps a read error from throwing; the fonts found up to then
  // are still returned.
  for (auto entry = entries; entry != fs::directory_iterator(); entry.increment(failure)) {
    if (failure) break;
    const std::string name = entry->path().filename().string();
    if (utf8_lossy(name) != name || !is_added_font_name(name)) continue;
    auto content = read_existing_file(entry->path(), limit);
    if (!content) continue;
    auto font = check_font_file(name, std::move(*content));
    if (font) fonts.push_back(std::move(*font));
  }
  std::vector<std::pair<std::string, AddedFont>> keyed;
  // The key is made before the font is moved from: `std::move` only casts, and the pair is built
  // inside `emplace_back`. Storing it saves lowering the names again at each comparison.
  for (AddedFont& font : fonts) keyed.emplace_back(unicode_lower(font.name), std::move(font));
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    return std::tie(a.first, a.second.id) < std::tie(b.first, b.second.id);
  });
  fonts.clear();
  for (auto& [key, font] : keyed) fonts.push_back(std::move(font));
  return fonts;
}

Result<std::optional<AddedFont>> add_font(const Store& store, Dialogs& dialogs,
                                          std::string title) {
  auto checked = check_dialog_title(std::move(title));
  if (!checked) return Unexpected(std::move(checked.error()));
  const std::vector<std::string> extensions(kFontExtensions.begin(), kFontExtensions.end());
  DialogRequest request;
  request.title = std::move(*checked);
  request.filters.push_back({join_comma(extensions), extensions});
  const std::optional<fs::path> picked = dialogs.pick_file(request);
  // Cancelling is a success without a font, not an error.
  if (!picked) return std::optional<AddedFont>();
  const std::string file = file_name_text(*picked);
  std::error_code failure;
  const std::uintmax_t size = fs::file_size(*picked, failure);
  if (failure) {
    return Unexpected(error_new(ErrorCode::FileUnreadable).with_string("file", file).with_detail(failure));
  }
  const AppError too_big = error_new(ErrorCode::FontTooBig)
                               .with_string("file", file)
                               .with_number("mb", kAddedFontMaxMb);
  if (size > kAddedFontMaxBytes) return Unexpected(too_big);
  // The limit is passed again because the file may have grown since its size was taken.
  auto content = read_existing_file(*picked, ReadLimit{kAddedFontMaxBytes, too_big});
  if (!content) return Unexpected(std::move(content.error()));
  const std::optional<std::string> extension = font_extension(picked->filename().string());
  if (!extension) return Unexpected(font_invalid(file));
  const std::string stored = added_font_stored_name(*picked, *content, *extension);
  const fs::path target = store.folder / stored;
  // The check takes its bytes by value, so it gets a copy here; `content` is still needed for the
  // write below.
  auto font = check_font_file(stored, *content);
  if (!font) return Unexpected(std::move(font.error()).with_string("file", file));
  // The same stem and content were stored before, so nothing is written. This comes before the
  // count, so picking a font again succeeds even when the limit is reached.
  if (fs::exists(target, failure)) return std::optional<AddedFont>(std::move(*font));
  if (list_added_fonts(store).size() >= kAddedFontLimit) {
    return Unexpected(error_new(ErrorCode::FontTooMany).with_number("n", kAddedFontLimit));
  }
  if (auto written = write_file_atomic(target, *content); !written) {
    return Unexpected(std::move(written.error()));
  }
  return std::optional<AddedFont>(std::move(*font));
}

Result<std::string> font_file(const Store& store, std::string_view id) {
  auto path = added_font_path(store, id);
  if (!path) return Unexpected(std::move(path.error()));
  return read_existing_file(*path);
}

Status remove_font(const Store& store, std::string_view id) {
  auto path = added_font_path(store, id);
  if (!path) return Unexpected(std::move(path.error()));
  // Removing a font that is already gone succeeds, so a repeated call does no harm.
  std::error_code failure;
  fs::remove(*path, failure);
  if (failure && failure != std::errc::no_such_file_or_directory) {
    return Unexpected(error_io(failure));
  }
  return {};
}

Json added_font_to_value(const AddedFont& font) {
  Json value = Json::object();
  value["id"] = font.id;
  value["name"] = font.name;
  value["mono"] = font.mono;
  // A null `cap` tells the reader of the value that no ratio is known, as for WOFF files.
  value["cap"] = font.cap ? Json(*font.cap) : Json(nullptr);
  value["variable"] = font.variable;
  return value;
}

}  // namespace dubdesk
