/*
 * Converts the head record between its JSON form and the Head struct. Reading walks the members of
 * the object, lets a key's position in one table choose the field it fills, and afterwards checks
 * that the required keys were met. Writing builds the object field by field, and both the file
 * write and the command argument decoder rest on these two conversions.
 */
#include "journal/head.hpp"

#include <array>
#include <string_view>
#include <utility>

#include "core/files.hpp"

namespace dubdesk {

namespace {

// The position of a key here is the case number in read_head_member, and the required keys must
// stay in front, so reordering or inserting a key means changing both places.
constexpr std::array<std::string_view, 10> kHeadKeys = {
    "capture", "project", "line", "rate", "started", "textKey", "rev", "variant", "filmStart",
    "clock"};
constexpr std::size_t kRequiredHeadKeys = 4;  // the first four

Read<void> read_head_member(Head& head, std::size_t index, const Json& value) {
  switch (index) {
    case 0:
      return assign(head.capture, read_text(value));
    case 1:
      return assign(head.project, read_text(value));
    case 2:
      return assign(head.line, read_text(value));
    case 3:
      return assign(head.rate, read_u32(value));
    case 4:
      return assign(head.started, read_text(value));
    case 5:
      return assign_optional(head.text_key, value, read_text);
    case 6:
      return assign_optional(head.rev, value, read_u32);
    case 8:
      return assign_optional(head.film_start, value, read_f64);
    case 9:
      return assign_optional(head.clock, value, read_enum<Clock, kClockTexts>);
    // Reached for index 7, "variant". A key added to the table without a case of its own would
    // also land here and be read as a variant.
    default:
      return assign_optional(head.variant, value, [](const Json& v) -> Read<Variant> {
        auto index = read_variant(v, kVariantTexts);
        if (!index) return tl::unexpected(std::move(index.error()));
        return static_cast<Variant>(*index);
      });
  }
}

}  // namespace

Read<Head> head_from_value(const Json& value) {
  if (!value.is_object()) return invalid_type(value, "struct Head");
  Head head;
  std::array<bool, kHeadKeys.size()> seen{};
  for (const auto& [key, member] : value.items()) {
    std::size_t index = 0;
    while (index < kHeadKeys.size() && kHeadKeys[index] != key) ++index;
    if (index == kHeadKeys.size()) continue;
    // Marked before the value is read, as a bad value ends the whole read with its own error and
    // never counts as missing.
    seen[index] = true;
    if (auto read = read_head_member(head, index, member); !read) {
      return tl::unexpected(std::move(read.error()));
    }
  }
  // Checked in table order, so with both "project" and "rate" absent the error names "project".
  for (std::size_t i = 0; i < kRequiredHeadKeys; ++i) {
    if (!seen[i]) return missing_field(kHeadKeys[i]);
  }
  return head;
}

Json head_to_value(const Head& head) {
  Json object = Json::object();
  object["capture"] = head.capture;
  object["project"] = head.project;
  object["line"] = head.line;
  object["rate"] = head.rate;
  object["started"] = head.started;
  if (head.text_key) object["textKey"] = *head.text_key;
  if (head.rev) object["rev"] = *head.rev;
  // The enumerator's number is the index into the texts, so the texts and the enumerators must
  // keep the same order.
  if (head.variant) object["variant"] = kVariantTexts[static_cast<std::size_t>(*head.variant)];
  if (head.film_start) object["filmStart"] = *head.film_start;
  if (head.clock) object["clock"] = kClockTexts[static_cast<std::size_t>(*head.clock)];
  return object;
}

Status write_head(const std::filesystem::path& path, const Head& head) {
  return write_json_pretty(path, head_to_value(head));
}

Decoded<Head> ArgDecoder<Head>::decode(const Json& value) {
  auto head = head_from_value(value);
  if (!head) return tl::unexpected(json_error_text(head.error()));
  return std::move(*head);
}

}  // namespace dubdesk
