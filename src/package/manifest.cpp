/*
 * Turns a parsed JSON value into a Manifest and judges it in two separate stages. Decoding goes
 * through one field table per record, pairing each key with the function that fills its member,
 * and looks at shape and type only. validate_manifest then checks ranges, sizes and cross
 * references; it walks roles, lines and takes in that order because lines refer to roles and takes
 * refer to lines. A manifest that decodes can therefore still break the rules until the second
 * stage has passed.
 */
#include "package/manifest.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <unordered_set>

#include "core/ascii_case.hpp"
#include "core/utf8_text.hpp"
#include "project/project_id.hpp"
#include "takes/line_lookup.hpp"
#include "takes/take_files.hpp"
#include "takes/take_meta_checks.hpp"

namespace dubdesk {

namespace {

// The position of a text is the numeric value of its PackageKind, so the order must match the
// enum: "takes" at index 1 becomes PackageKind::Takes.
constexpr std::array<std::string_view, 2> kKindTexts = {"roles", "takes"};

// Records are objects only.
template <class R, std::size_t N>
Read<R> read_object(const Json& value, std::string_view name, const std::array<Field<R>, N>& fields) {
  return read_record<R>(value, name, fields, RecordForms::ObjectOnly);
}

// Null and a missing key end the same way, as an empty optional.
Read<std::optional<std::string>> read_optional_text(const Json& value) {
  if (value.is_null()) return std::optional<std::string>();
  auto text = read_text(value);
  if (!text) return tl::unexpected(std::move(text.error()));
  return std::optional<std::string>(std::move(*text));
}

Read<PackageKind> read_kind(const Json& value) {
  if (!value.is_string()) return invalid_type(value, "a package kind");
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < kKindTexts.size(); ++i) {
    if (text == kKindTexts[i]) return static_cast<PackageKind>(i);
  }
  return unknown_variant(text, kKindTexts);
}

Read<ManifestSource> read_source(const Json& value) {
  static constexpr std::array<Field<ManifestSource>, 3> kFields = {{
      {"project", member<&ManifestSource::project, read_text>},
      {"uid", member<&ManifestSource::uid, read_text>},
      {"title", member<&ManifestSource::title, read_text>},
  }};
  return read_object(value, "struct Source", kFields);
}

Read<ManifestRole> read_role(const Json& value) {
  // The trailing false marks a key that may be missing; the member then keeps its default from the
  // struct.
  static constexpr std::array<Field<ManifestRole>, 4> kFields = {{
      {"id", member<&ManifestRole::id, read_text>},
      {"name", member<&ManifestRole::name, read_text>},
      {"actor", member<&ManifestRole::actor, read_optional_text>, false},
      {"added", member<&ManifestRole::added, read_bool>, false},
  }};
  return read_object(value, "struct Role", kFields);
}

// Only the shape is checked here: [10, 5] decodes and is refused later by line_passes.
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
  static constexpr std::array<Field<ManifestLine>, 5> kFields = {{
      {"id", member<&ManifestLine::id, read_text>},
      {"role", member<&ManifestLine::role, read_optional_text>, false},
      {"sent", member<&ManifestLine::sent, read_optional_text>, false},
      {"text", member<&ManifestLine::text, read_optional_text>, false},
      {"window", member<&ManifestLine::window, read_window>, false},
  }};
  return read_object(value, "struct Line", kFields);
}

Read<ManifestTake> read_take(const Json& value) {
  static constexpr std::array<Field<ManifestTake>, 3> kFields = {{
      {"file", member<&ManifestTake::file, read_text>},
      {"chosen", member<&ManifestTake::chosen, read_bool>},
      {"meta", member<&ManifestTake::meta, take_meta_from_value>},
  }};
  return read_object(value, "struct Take", kFields);
}

// The range is left to validate_manifest, so 75 decodes here and is refused there.
Read<std::optional<double>> read_preroll(const Json& value) {
  if (value.is_null()) return std::optional<double>();
  auto n = read_f64(value);
  if (!n) return tl::unexpected(std::move(n.error()));
  return std::optional<double>(*n);
}

// An empty text passes, so callers must check the length as well.
bool is_lower_hex(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

AppError corrupt(std::string detail) {
  return error_new(ErrorCode::ExchangeCorrupt).with_detail(detail);
}

// `earlier` holds the ids accepted so far and is compared exactly, so "A1" and "a1" may both
// appear.
bool role_passes(const ManifestRole& role, const Manifest& manifest,
                 const std::unordered_set<std::string>& earlier) {
  if (role.id.empty() || role.id.size() > 16 ||
      !std::all_of(role.id.begin(), role.id.end(), is_ascii_alnum)) {
    return false;
  }
  if (!is_one_line_name(role.name)) return false;
  if (role.actor && !is_one_line_name(*role.actor)) return false;
  // An added role makes sense to this check only in a package of takes; in one of roles it fails
  // the whole manifest.
  if (role.added && manifest.kind != PackageKind::Takes) return false;
  return !earlier.contains(role.id);
}

// `roles` must already hold every role id of the manifest, while `earlier_lower` holds only the
// lines before this one. Its ids are lower-cased, so two lines whose ids differ only in ASCII case
// count as duplicates.
bool line_passes(const ManifestLine& line, const std::unordered_set<std::string>& roles,
                 const std::unordered_set<std::string>& earlier_lower) {
  if (!is_line_id(line.id)) return false;
  if (earlier_lower.contains(ascii_lower(line.id))) return false;
  if (line.role && !roles.contains(*line.role)) return false;
  if (line.sent && (line.sent->size() != 16 || !is_lower_hex(*line.sent))) return false;
  if (line.text && char_count(*line.text) > 2000) return false;
  // The out frame must lie after the in frame: [0, 0] is refused, [0, 1] passes.
  if (line.window && ((*line.window)[0] < 0 || (*line.window)[1] <= (*line.window)[0])) {
    return false;
  }
  return true;
}

}  // namespace

Read<Manifest> manifest_from_value(const Json& value) {
  using M = Manifest;
  // "roles" and "lines" are required keys, but an empty array satisfies them; "takes" may be left
  // out and then stays an empty list.
  static constexpr std::array<Field<M>, 13> kFields = {{
      {"format", member<&M::format, read_u32>},
      {"kind", member<&M::kind, read_kind>},
      {"created", member<&M::created, read_text>},
      {"source", member<&M::source, read_source>},
      {"roles",
       [](M& m, const Json& v) { return assign(m.roles, read_list<ManifestRole>(v, read_role)); }},
      {"lines",
       [](M& m, const Json& v) { return assign(m.lines, read_list<ManifestLine>(v, read_line)); }},
      {"preroll", member<&M::preroll, read_preroll>, false},
      {"picture", member<&M::picture, read_bool>, false},
      {"bed", member<&M::bed, read_bool>, false},
      {"author", member<&M::author, read_optional_text>, false},
      {"takes",
       [](M& m, const Json& v) { return assign(m.takes, read_list<ManifestTake>(v, read_take)); },
       false},
      {"all", member<&M::all, read_bool>, false},
      {"roomTone", member<&M::room_tone, read_bool>, false},
  }};
  return read_object(value, "struct Manifest", kFields);
}

Json role_to_value(const ManifestRole& role) {
  Json value = {{"id", role.id}, {"name", role.name}};
  if (role.actor) value["actor"] = *role.actor;
  // Left out when false, which is also the default on reading, so the role survives a round trip.
  if (role.added) value["added"] = true;
  return value;
}

bool is_one_line_name(const std::string& text) {
  if (is_blank(text) || char_count(text) > 60) return false;
  // next_char moves pos past the character it returns, so the loop has no step of its own.
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = next_char(text, pos);
    if (c < 32 || (c >= 127 && c <= 159)) return false;
  }
  return true;
}

Status validate_manifest(const Manifest& m) {
  // Comes first so that another format is reported as a format error and not as a corrupt
  // manifest.
  if (m.format != 1) {
    return Unexpected(error_new(ErrorCode::ExchangeFormat).with_number("version", m.format));
  }
  const ManifestSource& source = m.source;
  // The project id is limited in bytes and the title in characters.
  if (source.project.empty() || source.project.size() > 64 || has_bad_id_char(source.project) ||
      source.uid.size() < 16 || source.uid.size() > 40 || !is_lower_hex(source.uid) ||
      char_count(source.title) > 200) {
    return Unexpected(corrupt("bad source"));
  }
  // The counts are capped before the loops, which bounds the work and the sets built below.
  if (m.roles.size() > 64 || m.lines.size() > 4000 || m.takes.size() > 4000) {
    return Unexpected(corrupt("too many entries"));
  }
  std::unordered_set<std::string> roles;
  for (const ManifestRole& role : m.roles) {
    // Each role is tested against those before it and joins the set only after passing; the
    // finished set then serves the lines.
    if (!role_passes(role, m, roles)) return Unexpected(corrupt("bad role " + role.id));
    roles.insert(role.id);
  }
  std::unordered_set<std::string> lines;  // lower-cased ids
  for (const ManifestLine& line : m.lines) {
    if (!line_passes(line, roles, lines)) return Unexpected(corrupt("bad line " + line.id));
    lines.insert(ascii_lower(line.id));
  }
  // The range is written as a negated test so that NaN, for which both comparisons are false, is
  // refused as well.
  if ((m.preroll && !(*m.preroll >= 0 && *m.preroll <= 60)) ||
      (m.author && !is_one_line_name(*m.author))) {
    return Unexpected(corrupt("bad pre-roll or author"));
  }
  std::unordered_set<std::string> files;
  for (const ManifestTake& take : m.takes) {
    const auto name = parse_take_name(take.file);
    if (!name) return Unexpected(corrupt("bad take " + take.file));
    // The line id taken from the file name is matched without regard to ASCII case, but file names
    // must differ exactly. The insert does two jobs: it records the name and reports through
    // `second` whether it was new.
    if (!lines.contains(ascii_lower(name->line)) || !files.insert(take.file).second) {
      return Unexpected(corrupt("take " + take.file + " of no line"));
    }
    if (auto checked = validate_take_meta(take.meta, name->line); !checked) return checked;
  }
  return {};
}

}  // namespace dubdesk
