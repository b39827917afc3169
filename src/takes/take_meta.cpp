#include "takes/take_meta.hpp"

#include <string_view>
#include <utility>

namespace dubdesk {

namespace {

constexpr std::array<std::string_view, 33> kKeys = {
    "filmStart", "measured", "nudge",   "preroll", "peak",     "rms",         "lufs",
    "voice",     "variant",  "rate",    "clock",   "syncWarn", "inLatencyMs", "beepLeak",
    "guideLeak", "rating",   "note",    "kind",    "recipe",   "parts",       "source",
    "edits",     "created",  "capture", "digest",  "breaths",  "tone",        "qc",
    "textKey",   "rev",      "author",  "batch",   "pass"};

constexpr std::array<std::string_view, 4> kClockTexts = {"picture", "leader", "coarse", "none"};
constexpr std::array<std::string_view, 3> kKindTexts = {"take", "comp", "edit"};

template <class E>
auto enum_reader(Names texts) {
  return [texts](const Json& value) -> Read<E> {
    auto index = read_variant(value, texts);
    if (!index) return tl::unexpected(std::move(index.error()));
    return static_cast<E>(*index);
  };
}

Read<std::array<double, 2>> read_voice(const Json& value) {
  auto pair = read_f64_pair(value, "an array of length 2");
  if (!pair) return tl::unexpected(std::move(pair.error()));
  return std::array<double, 2>{pair->first, pair->second};
}

Read<void> read_member(TakeMeta& meta, std::size_t index, const Json& value) {
  switch (index) {
    case 0:
      return assign_optional(meta.film_start, value, read_f64);
    case 1:
      if (value.is_null()) {
        meta.measured.emplace(std::nullopt);
        return {};
      }
      return assign(meta.measured, read_f64(value));
    case 2:
      return assign_optional(meta.nudge, value, read_f64);
    case 3:
      return assign_optional(meta.preroll, value, read_f64);
    case 4:
      return assign_optional(meta.peak, value, read_f64);
    case 5:
      return assign_optional(meta.rms, value, read_f64);
    case 6:
      return assign_optional(meta.lufs, value, read_f64);
    case 7:
      return assign_optional(meta.voice, value, read_voice);
    case 8:
      return assign_optional(meta.variant, value, enum_reader<Variant>(kVariantTexts));
    case 9:
      return assign_optional(meta.rate, value, read_u32);
    case 10:
      return assign_optional(meta.clock, value, enum_reader<Clock>(kClockTexts));
    case 11:
      return assign_optional(meta.sync_warn, value, read_bool);
    case 12:
      return assign_optional(meta.in_latency_ms, value, read_f64);
    case 13:
      return assign_optional(meta.beep_leak, value, read_f64);
    case 14:
      return assign_optional(meta.guide_leak, value, read_f64);
    case 15:
      return assign_optional(meta.rating, value, read_u8);
    case 16:
      return assign_optional(meta.note, value, read_text);
    case 17:
      return assign_optional(meta.kind, value, enum_reader<TakeKind>(kKindTexts));
    case 18:
      return assign_optional(meta.recipe, value,
                             [](const Json& v) { return read_list<Piece>(v, piece_from_value); });
    case 19:
      return assign_optional(meta.parts, value,
                             [](const Json& v) { return read_list<std::string>(v, read_text); });
    case 20:
      return assign_optional(meta.source, value, read_text);
    case 21:
      return assign_optional(meta.edits, value,
                             [](const Json& v) { return read_list<Edit>(v, edit_from_value); });
    case 22:
      return assign_optional(meta.created, value, read_text);
    case 23:
      return assign_optional(meta.capture, value, read_text);
    case 24:
      return assign_optional(meta.digest, value, read_text);
    case 25:
      return assign_optional(meta.breaths, value, breaths_from_value);
    case 26:
      return assign_optional(meta.tone, value, tone_from_value);
    case 27:
      return assign_optional(meta.qc, value, qc_from_value);
    case 28:
      return assign_optional(meta.text_key, value, read_text);
    case 29:
      return assign_optional(meta.rev, value, read_u32);
    case 30:
      return assign_optional(meta.author, value, read_text);
    case 31:
      return assign_optional(meta.batch, value, read_text);
    default:
      return assign_optional(meta.pass, value, read_text);
  }
}

template <class T, class F>
void put(Json& object, std::string_view key, const std::optional<T>& member, F&& to_value) {
  if (member) object[std::string(key)] = to_value(*member);
}

template <class T, class F>
Json list_value(const std::vector<T>& items, F&& to_value) {
  Json list = Json::array();
  for (const T& item : items) list.push_back(to_value(item));
  return list;
}

}  // namespace

Read<TakeMeta> take_meta_from_value(const Json& value) {
  TakeMeta meta;
  auto read = read_fields(
      value, {"struct TakeMeta", kKeys, 0, 0},
      [&meta](std::size_t index, const Json& member) { return read_member(meta, index, member); });
  if (!read) return tl::unexpected(std::move(read.error()));
  return meta;
}

Json take_meta_to_value(const TakeMeta& meta) {
  Json object = Json::object();
  const auto text = [](const std::string& s) { return Json(s); };
  const auto number = [](std::uint32_t n) { return Json(n); };
  put(object, "filmStart", meta.film_start, float_value);
  if (meta.measured) object["measured"] = *meta.measured ? float_value(**meta.measured) : Json();
  put(object, "nudge", meta.nudge, float_value);
  put(object, "preroll", meta.preroll, float_value);
  put(object, "peak", meta.peak, float_value);
  put(object, "rms", meta.rms, float_value);
  put(object, "lufs", meta.lufs, float_value);
  put(object, "voice", meta.voice, [](const std::array<double, 2>& span) {
    return Json::array({float_value(span[0]), float_value(span[1])});
  });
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
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < kVariantTexts.size(); ++i) {
    if (text == kVariantTexts[i]) return static_cast<Variant>(i);
  }
  return std::nullopt;
}

}  // namespace dubdesk
