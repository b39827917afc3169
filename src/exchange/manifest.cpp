/*
 * Turns a package manifest from Json into a Manifest and decides whether its contents are
 * acceptable, in two separate passes. manifest_from_value checks types and shapes through one
 * small reader per record, each filling a struct field by field and passing the first error up.
 * validate_manifest then checks the format number, limits, names and duplicates, and follows the
 * references from takes to lines and from lines to roles. A manifest that was read without error
 * can therefore still be refused, so the second pass has to run before its values are relied on.
 */
#include "exchange/manifest.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "core/ascii_case.hpp"
#include "core/utf8_text.hpp"
#include "library/project_id.hpp"
#include "takes/take_files.hpp"
#include "takes/take_meta_checks.hpp"

namespace dubdesk {

namespace {

// A key's position is the index the field callbacks switch on, so a key moved or inserted here
// needs its case moved too. For example "lines" is index 5 and case 5 in manifest_from_value,
// while "roomTone", index 12, is taken by the default case. The same holds for the key tables
// below.
constexpr std::array<std::string_view, 13> kManifestKeys = {
    "format", "kind", "created", "source", "roles", "lines", "preroll",
    "picture", "bed", "author", "takes", "all", "roomTone"};
constexpr std::array<std::string_view, 3> kSourceKeys = {"project", "uid", "title"};
constexpr std::array<std::string_view, 4> kRoleKeys = {"id", "name", "actor", "added"};
constexpr std::array<std::string_view, 5> kLineKeys = {"id", "role", "sent", "text", "window"};
constexpr std::array<std::string_view, 3> kTakeKeys = {"file", "chosen", "meta"};
constexpr std::array<std::string_view, 2> kKindTexts = {"roles", "takes"};

// Records are objects only; read_fields would also take the array form.
template <class F>
Read<void> read_object(const Json& value, const RecordShape& shape, F&& field) {
  if (!value.is_object()) return invalid_type(value, shape.name);
  return read_fields(value, shape, std::forward<F>(field));
}

// Null gives an empty optional rather than an error; a value of another kind goes through
// read_text and can still fail there.
Read<std::optional<std::string>> read_optional_text(const Json& value) {
  if (value.is_null()) return std::optional<std::string>();
  auto text = read_text(value);
  if (!text) return tl::unexpected(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

// The matching index becomes the enum value by a cast, so kKindTexts must keep the order of
// PackageKind's enumerators: "takes" is at index 1 and yields the enumerator with value 1. The
// comparison is exact, so "Takes" is an unknown variant.
Read<PackageKind> read_kind(const Json& value) {
  if (!value.is_string()) return invalid_type(value, "a package kind");
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < kKindTexts.size(); ++i) {
    if (text == kKindTexts[i]) return static_cast<PackageKind>(i);
  }
  return unknown_variant(text, kKindTexts);
}

Read<ManifestSource> read_source(const Json& value) {
  ManifestSource source;
  auto read = read_object(value, {"struct Source", kSourceKeys, 0b111}, [&](std::size_t i, const Json& v) {
    switch (i) {
      case 0: return assign(source.project, read_text(v));
      case 1: return assign(source.uid, read_text(v));
      default: return assign(source.title, read_text(v));
    }
  });
  if (!read) return tl::unexpected(std::move(read.error()));
  return source;
}

Read<ManifestRole> read_role(const Json& value) {
  ManifestRole role;
  // The mask's bits follow kRoleKeys: 0b11 has the bits of id and name set, and those of actor and
  // added clear.
  auto read = read_object(value, {"struct Role", kRoleKeys, 0b11}, [&](std::size_t i, const Json& v) {
    switch (i) {
      case 0: return assign(role.id, read_text(v));
      case 1: return assign(role.name, read_text(v));
      case 2: return assign(role.actor, read_optional_text(v));
      default: return assign(role.added, read_bool(v));
    }
  });
  if (!read) return tl::unexpected(std::move(read.error()));
  return role;
}

// Null means no window; otherwise exactly two integers are needed, so [5] is an invalid length.
// Whether the pair makes a sensible span is not looked at here but in line_passes.
Read<std::optional<std::array<std::int64_t, 2>>> read_window(const Json& value) {
  if (value.is_null()) return std::optional<std::array<std::int64_t, 2>>();
  if (!value.is_array()) return invalid_type(value, "an array of length 2");
  if (value.size() != 2) return invalid_length(value.size(), "an array of length 2");
  std::array<std::int64_t, 2> window{};
  for (std::size_t i = 0; i < 2; ++i) {
    auto n = read_i64(value[i]);
    if (!n) return tl::unexpected(std::move(n.error()));
    window[i] = *n;
  }
  return std::optional<std::array<std::int64_t, 2>>(window);
}

Read<ManifestLine> read_line(const Json& value) {
  ManifestLine line;
  auto read = read_object(value, {"struct Line", kLineKeys, 0b1}, [&](std::size_t i, const Json& v) {
    switch (i) {
      case 0: return assign(line.id, read_text(v));
      case 1: return assign(line.role, read_optional_text(v));
      case 2: return assign(line.sent, read_optional_text(v));
      case 3: return assign(line.text, read_optional_text(v));
      default: return assign(line.window, read_window(v));
    }
  });
  if (!read) return tl::unexpected(std::move(read.error()));
  return line;
}

Read<ManifestTake> read_take(const Json& value) {
  ManifestTake take;
  auto read = read_object(value, {"struct Take", kTakeKeys, 0b111}, [&](std::size_t i, const Json& v) {
    switch (i) {
      case 0: return assign(take.file, read_text(v));
      case 1: return assign(take.chosen, read_bool(v));
      default: return assign(take.meta, take_meta_from_value(v));
    }
  });
  if (!read) return tl::unexpected(std::move(read.error()));
  return take;
}

// Checks the number's type only; validate_manifest holds it to 0 to 60.
Read<std::optional<double>> read_preroll(const Json& value) {
  if (value.is_null()) return std::optional<double>();
  auto n = read_f64(value);
  if (!n) return tl::unexpected(std::move(n.error()));
  return std::optional<double>(*n);
}

bool is_lower_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

bool is_ascii_alnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

AppError corrupt(std::string detail) {
  return error_new(ErrorCode::ExchangeCorrupt).with_detail(detail);
}

// The set holds the ids of the roles before this one, and the caller inserts this id only after it
// has passed. Ids are compared exactly, so "A1" and "a1" count as two roles. An added role is
// accepted in a takes package only.
bool role_passes(const ManifestRole& role, const Manifest& manifest,
                 const std::unordered_set<std::string>& earlier) {
  if (role.id.empty() || role.id.size() > 16 ||
      !std::all_of(role.id.begin(), role.id.end(), is_ascii_alnum)) {
    return false;
  }
  if (!is_one_line_name(role.name)) return false;
  if (role.actor && !is_one_line_name(*role.actor)) return false;
  if (role.added && manifest.kind != PackageKind::Takes) return false;
  return !earlier.contains(role.id);
}

// Ids are 1 to 16 bytes of ASCII letters, digits, "-" or "_". The roles set must already hold the
// whole role list, since a line may name any of them.
bool line_passes(const ManifestLine& line, const std::unordered_set<std::string>& roles,
                 const std::unordered_set<std::string>& earlier_lower) {
  if (line.id.empty() || line.id.size() > 16 ||
      !std::all_of(line.id.begin(), line.id.end(),
                   [](char c) { return is_ascii_alnum(c) || c == '-' || c == '_'; })) {
    return false;
  }
  // Line ids are unique without regard to ASCII case, so "L1" after "l1" is refused. The set holds
  // lower-cased ids, and the lookup has to lower-case as well.
  if (earlier_lower.contains(ascii_lower(line.id))) return false;
  if (line.role && !roles.contains(*line.role)) return false;
  if (line.sent && (line.sent->size() != 16 || !is_lower_hex(*line.sent))) return false;
  if (line.text && char_count(*line.text) > 2000) return false;
  // The start may be 0 but the end must lie beyond it: [0, 1] passes, while [0, 0] and [-1, 5] do
  // not.
  if (line.window && ((*line.window)[0] < 0 || (*line.window)[1] <= (*line.window)[0])) {
    return false;
  }
  return true;
}

}  // namespace

Read<Manifest> manifest_from_value(const Json& value) {
  Manifest m;
  auto read = read_object(value, {"struct Manifest", kManifestKeys, 0b111111},
                          [&](std::size_t i, const Json& v) -> Read<void> {
    switch (i) {
      case 0: return assign(m.format, read_u32(v));
      case 1: return assign(m.kind, read_kind(v));
      case 2: return assign(m.created, read_text(v));
      case 3: return assign(m.source, read_source(v));
      case 4: return assign(m.roles, read_list<ManifestRole>(v, read_role));
      case 5: return assign(m.lines, read_list<ManifestLine>(v, read_line));
      case 6: return assign(m.preroll, read_preroll(v));
      case 7: return assign(m.picture, read_bool(v));
      case 8: return assign(m.bed, read_bool(v));
      case 9: return assign(m.author, read_optional_text(v));
      case 10: return assign(m.takes, read_list<ManifestTake>(v, read_take));
      case 11: return assign(m.all, read_bool(v));
      default: return assign(m.room_tone, read_bool(v));
    }
  });
  if (!read) return tl::unexpected(std::move(read.error()));
  return m;
}

// actor and added are left out when unset instead of being written as null or false.
Json role_to_value(const ManifestRole& role) {
  Json value = {{"id", role.id}, {"name", role.name}};
  if (role.actor) value["actor"] = *role.actor;
  if (role.added) value["added"] = true;
  return value;
}

// Length is counted in characters, not bytes, so 60 accented letters still fit. The loop has no
// step of its own because next_char moves pos on. It refuses the control characters, U+0000 to
// U+001F and U+007F to U+009F, which include tab and line breaks.
bool is_one_line_name(const std::string& text) {
  if (is_blank(text) || char_count(text) > 60) return false;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_char(text, pos);
    if (c < 32 || (c >= 127 && c <= 159)) return false;
  }
  return true;
}

// The format is checked before the rest, so a package of another version is reported as such and
// not as corrupt. After that the order matters: roles are gathered before lines, and lines before
// takes, because each step looks things up in the set built by the one before.
Status validate_manifest(const Manifest& m) {
  if (m.format != 1) {
    return Unexpected(error_new(ErrorCode::ExchangeFormat).with_number("version", m.format));
  }
  const ManifestSource& source = m.source;
  // The project id is 1 to 64 bytes and the uid 16 to 40 lowercase hex digits. The title is
  // limited only in length, 200 characters, and may be empty.
  if (source.project.empty() || source.project.size() > 64 || has_bad_id_char(source.project) ||
      source.uid.size() < 16 || source.uid.size() > 40 || !is_lower_hex(source.uid) ||
      char_count(source.title) > 200) {
    return Unexpected(corrupt("bad source"));
  }
  // The counts are limited before the sets are filled, which bounds the work of the loops below.
  if (m.roles.size() > 64 || m.lines.size() > 4000 || m.takes.size() > 4000) {
    return Unexpected(corrupt("too many entries"));
  }
  std::unordered_set<std::string> roles;
  for (const ManifestRole& role : m.roles) {
    if (!role_passes(role, m, roles)) return Unexpected(corrupt("bad role " + role.id));
    roles.insert(role.id);
  }
  std::unordered_set<std::string> lines;  // lower-cased ids
  for (const ManifestLine& line : m.lines) {
    if (!line_passes(line, roles, lines)) return Unexpected(corrupt("bad line " + line.id));
    lines.insert(ascii_lower(line.id));
  }
  // The range is written as a negated test so that NaN, which fails every comparison, is refused
  // too.
  if ((m.preroll && !(*m.preroll >= 0 && *m.preroll <= 60)) ||
      (m.author && !is_one_line_name(*m.author))) {
    return Unexpected(corrupt("bad pre-roll or author"));
  }
  std::unordered_set<std::string> files;
  for (const ManifestTake& take : m.takes) {
    const auto name = parse_take_name(take.file);
    if (!name) return Unexpected(corrupt("bad take " + take.file));
    // The line is looked up by the id inside the file name, in lower case like the set. The insert
    // runs only for a known line, and a file name listed twice makes it return false, which is
    // refused as well.
    if (!lines.contains(ascii_lower(name->line)) || !files.insert(take.file).second) {
      return Unexpected(corrupt("take " + take.file + " of no line"));
    }
    // The meta is checked against the line id taken from the file name, so the two are judged
    // together.
    if (auto checked = validate_take_meta(take.meta, name->line); !checked) return checked;
  }
  return {};
}

}  // namespace dubdesk
