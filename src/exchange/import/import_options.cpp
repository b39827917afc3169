/*
 * Decodes the import command's options, including its list of picks, into typed structs or a
 * refusal text. Objects are checked for unknown keys before their members are read, so a misspelt
 * optional key is refused instead of silently leaving its default in place.
 */
#include "exchange/import/import_options.hpp"

#include <utility>

#include "core/command/refusals.hpp"

namespace dubdesk {
namespace {

// The member decoded into `into` when present; refused naming it when required and absent
// or when ill-typed.
template <class T>
Decoded<void> import_field(const Json& object, std::string_view key, T& into, bool required) {
  const auto found = object.find(std::string(key));
  // An absent optional member leaves `into` at the default its struct gave it. A member present as
  // null is not absent and still goes to the decoder.
  if (found == object.end()) {
    if (required) return tl::unexpected(reason_missing_field(key));
    return {};
  }
  auto decoded = ArgDecoder<T>::decode(*found);
  if (!decoded) return tl::unexpected(reason_in_field(key, decoded.error()));
  into = std::move(*decoded);
  return {};
}

Decoded<void> import_keys_only(const Json& object, std::initializer_list<std::string_view> keys) {
  for (const auto& [key, member] : object.items()) {
    bool known = false;
    for (std::string_view allowed : keys) known = known || key == allowed;
    if (!known) return tl::unexpected("unknown field `" + key + "`");
  }
  return {};
}

}  // namespace

// This specialization has to stand ahead of the code below that decodes the list of picks, since a
// template must be specialized before its first use.
template <>
struct ArgDecoder<Pick> {
  static Decoded<Pick> decode(const Json& value) {
    if (!value.is_object()) return tl::unexpected(reason_expected("an object", value));
    if (auto known = import_keys_only(value, {"item", "line"}); !known) return tl::unexpected(known.error());
    Pick pick;
    for (auto read : {import_field(value, "item", pick.item, true), import_field(value, "line", pick.line, true)}) {
      if (!read) return tl::unexpected(read.error());
    }
    return pick;
  }
};

Decoded<ImportOptions> import_options_from_value(const Json& value) {
  if (!value.is_object()) return tl::unexpected(reason_expected("an object", value));
  if (auto known = import_keys_only(value, {"picks", "force", "roomTone"}); !known) {
    return tl::unexpected(known.error());
  }
  ImportOptions options;
  // All three reads run before the first result is checked, and the earliest failure in list order
  // is the one reported.
  for (auto read : {import_field(value, "picks", options.picks, true),
                    import_field(value, "force", options.force, false),
                    import_field(value, "roomTone", options.room_tone, false)}) {
    if (!read) return tl::unexpected(read.error());
  }
  return options;
}

}  // namespace dubdesk
