/*
 * Converts a take's metadata between its struct and JSON. Reading is driven by kFields, which
 * pairs each key with the reader that fills its member and is handed to read_record. Writing goes
 * member by member through put, which skips the absent ones. The table and the writer are kept in
 * step by hand: a new member needs a row in one and a line in the other, both at the place where
 * the struct declares it.
 */
#include "takes/take_meta.hpp"

#include <string_view>
#include <utility>

namespace dubdesk {

namespace {

// The writer indexes this table by the value of TakeKind, so the texts must keep the order of the
// enum: Comp is 1 and gives "comp".
constexpr std::array<std::string_view, 3> kKindTexts = {"take", "comp", "edit"};

Read<std::array<double, 2>> read_voice(const Json& value) {
  auto pair = read_f64_pair(value, "an array of length 2");
  if (!pair) return tl::unexpected(std::move(pair.error()));
  return std::array<double, 2>{pair->first, pair->second};
}

// "measured" keeps null: the take had no film position before its first move.
Read<void> read_measured(TakeMeta& meta, const Json& value) {
  // Filling the outer optional with an empty inner one keeps null apart from a missing key.
  // Assigning std::nullopt would clear the outer one, and the take would read as never moved.
  if (value.is_null()) {
    meta.measured.emplace(std::nullopt);
    return {};
  }
  return assign(meta.measured, read_f64(value));
}

Read<std::vector<Piece>> read_pieces(const Json& value) {
  return read_list<Piece>(value, piece_from_value);
}

Read<std::vector<std::string>> read_texts(const Json& value) {
  return read_list<std::string>(value, read_text);
}

Read<std::vector<Edit>> read_edits(const Json& value) {
  return read_list<Edit>(value, edit_from_value);
}

using M = TakeMeta;

// The record may also come as an array matched by position, so the row order is part of the format
// and must follow the members of TakeMeta. The size is fixed at 33: a further row does not compile
// until the count is raised, and a removed one needs it lowered.
constexpr std::array<Field<M>, 33> kFields = {{
    {"filmStart", optional_member<&M::film_start, read_f64>, false},
    {"measured", read_measured, false},
    {"nudge", optional_member<&M::nudge, read_f64>, false},
    {"preroll", optional_member<&M::preroll, read_f64>, false},
    {"peak", optional_member<&M::peak, read_f64>, false},
    {"rms", optional_member<&M::rms, read_f64>, false},
    {"lufs", optional_member<&M::lufs, read_f64>, false},
    {"voice", optional_member<&M::voice, read_voice>, false},
    {"variant", optional_member<&M::variant, read_enum<Variant, kVariantTexts>>, false},
    {"rate", optional_member<&M::rate, read_u32>, false},
    {"clock", optional_member<&M::clock, read_enum<Clock, kClockTexts>>, false},
    {"syncWarn", optional_member<&M::sync_warn, read_bool>, false},
    {"inLatencyMs", optional_member<&M::in_latency_ms, read_f64>, false},
    {"beepLeak", optional_member<&M::beep_leak, read_f64>, false},
    {"guideLeak", optional_member<&M::guide_leak, read_f64>, false},
    {"rating", optional_member<&M::rating, read_u8>, false},
    {"note", optional_member<&M::note, read_text>, false},
    {"kind", optional_member<&M::kind, read_enum<TakeKind, kKindTexts>>, false},
    {"recipe", optional_member<&M::recipe, read_pieces>, false},
    {"parts", optional_member<&M::parts, read_texts>, false},
    {"source", optional_member<&M::source, read_text>, false},
    {"edits", optional_member<&M::edits, read_edits>, false},
    {"created", optional_member<&M::created, read_text>, false},
    {"capture", optional_member<&M::capture, read_text>, false},
    {"digest", optional_member<&M::digest, read_text>, false},
    {"breaths", optional_member<&M::breaths, breaths_from_value>, false},
    {"tone", optional_member<&M::tone, tone_from_value>, false},
    {"qc", optional_member<&M::qc, qc_from_value>, false},
    {"textKey", optional_member<&M::text_key, read_text>, false},
    {"rev", optional_member<&M::rev, read_u32>, false},
    {"author", optional_member<&M::author, read_text>, false},
    {"batch", optional_member<&M::batch, read_text>, false},
    {"pass", optional_member<&M::pass, read_text>, false},
}};

template <class T, class F>
void put(Json& object, std::string_view key, const std::optional<T>& member, F&& to_value) {
  // An absent member gets no key at all instead of null, and the converter is called only with a
  // value that exists.
  if (member) object[std::string(key)] = to_value(*member);
}

template <class T, class F>
Json list_value(const std::vector<T>& items, F&& to_value) {
  // Starting from an explicit array makes an empty list come out as [] and not as null, so a
  // present but empty list stays present when read back.
  Json list = Json::array();
  for (const T& item : items) list.push_back(to_value(item));
  return list;
}

}  // namespace

Read<TakeMeta> take_meta_from_value(const Json& value) {
  return read_record<TakeMeta>(value, "struct TakeMeta", kFields);
}

Json take_meta_to_value(const TakeMeta& meta) {
  // Starting from an explicit object makes a record without members come out as {} and not as
  // null.
  Json object = Json::object();
  const auto text = [](const std::string& s) { return Json(s); };
  const auto number = [](std::uint32_t n) { return Json(n); };
  put(object, "filmStart", meta.film_start, float_value);
  // This member has three states and so does not go through put: absent writes no key, an empty
  // inner value writes null, and 12.5 writes 12.5.
  if (meta.measured) object["measured"] = *meta.measured ? float_value(**meta.measured) : Json();
  put(object, "nudge", meta.nudge, float_value);
  put(object, "preroll", meta.preroll, float_value);
  put(object, "peak", meta.peak, float_value);
  put(object, "rms", meta.rms, float_value);
  put(object, "lufs", meta.lufs, float_value);
  put(object, "voice", meta.voice, [](const std::array<double, 2>& span) {
    return Json::array({float_value(span[0]), float_value(span[1])});
  });
  // The enum value is the index into the text table, so Full, being 1, becomes "full". A new
  // enumerator needs its text at the same position.
  put(object, "variant", meta.variant,
      [](Variant v) { return Json(kVariantTexts[static_cast<std::size_t>(v)]); });
  put(object, "rate", meta.rate, number);
  put(object, "clock", meta.clock,
      [](Clock c) { return Json(kClockTexts[static_cast<std::size_t>(c)]); });
  put(object, "syncWarn", meta.sync_warn, [](bool flag) { return Json(flag); });
  put(object, "inLatencyMs", meta.in_latency_ms, float_value);
  put(object, "beepLeak", meta.beep_leak, float_value);
  put(object, "guideLeak", meta.guide_leak, float_value);
  put(object, "rating", meta.rating, [](std::uint8_t n) { return Json(std::uint32_t{n}); });
  put(object, "note", meta.note, text);
  put(object, "kind", meta.kind,
      [](TakeKind k) { return Json(kKindTexts[static_cast<std::size_t>(k)]); });
  put(object, "recipe", meta.recipe,
      [](const std::vector<Piece>& pieces) { return list_value(pieces, piece_to_value); });
  put(object, "parts", meta.parts,
      [&text](const std::vector<std::string>& names) { return list_value(names, text); });
  put(object, "source", meta.source, text);
  put(object, "edits", meta.edits,
      [](const std::vector<Edit>& edits) { return list_value(edits, edit_to_value); });
  put(object, "created", meta.created, text);
  put(object, "capture", meta.capture, text);
  put(object, "digest", meta.digest, text);
  put(object, "breaths", meta.breaths, breaths_to_value);
  put(object, "tone", meta.tone, tone_to_value);
  put(object, "qc", meta.qc, qc_to_value);
  put(object, "textKey", meta.text_key, text);
  put(object, "rev", meta.rev, number);
  put(object, "author", meta.author, text);
  put(object, "batch", meta.batch, text);
  put(object, "pass", meta.pass, text);
  return object;
}

std::optional<Variant> variant_from_value(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  // The type test has to come first, because get_ref throws on a value that is not a string. The
  // comparison is exact, so "Full" gives none.
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < kVariantTexts.size(); ++i) {
    if (text == kVariantTexts[i]) return static_cast<Variant>(i);
  }
  return std::nullopt;
}

}  // namespace dubdesk
