#pragma once
// Reading plain records out of parsed JSON values, with the messages that every record
// reader of the program gives: "missing field `k`", "unknown field `k`, expected one of
// `a`, `b`, `c`", "invalid type: string \"x\", expected f64", "invalid value: integer `-1`,
// expected u32", "invalid length 1, expected an array of length 2", "unknown variant `x`,
// expected `a` or `b`". A key given twice in a record is refused by the text reader's
// options before a value exists (see JsonReadOptions), so nothing here looks for it.
// Failures carry no position: a parsed value has none.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json/json.hpp"

namespace dubdesk {

template <class T>
using Read = JsonResult<T>;

// Keys or texts in declaration order (kept in static arrays by their records).
using Names = std::span<const std::string_view>;

tl::unexpected<JsonError> read_failure(std::string message);

// What a value is, in the messages' words: string "x", integer `5`, floating point `1.5`,
// boolean `true`, null, sequence, map.
std::string found_text(const Json& value);
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`".
std::string names_text(Names names);

tl::unexpected<JsonError> invalid_type(const Json& found, std::string_view expected);
tl::unexpected<JsonError> invalid_value(const Json& found, std::string_view expected);
tl::unexpected<JsonError> invalid_length(std::size_t count, std::string_view expected);
tl::unexpected<JsonError> missing_field(std::string_view key);
tl::unexpected<JsonError> unknown_field(std::string_view key, Names keys);
tl::unexpected<JsonError> unknown_variant(std::string_view text, Names texts);

// Any JSON number.
Read<double> read_f64(const Json& value);
// JSON numbers without fraction or exponent within the type's range.
Read<std::uint8_t> read_u8(const Json& value);
Read<std::uint32_t> read_u32(const Json& value);
Read<std::uint64_t> read_u64(const Json& value);
Read<std::int64_t> read_i64(const Json& value);
Read<bool> read_bool(const Json& value);
Read<std::string> read_text(const Json& value);
// The index of the text among `texts`: a string, or an object whose only key is the text
// and whose value is null.
Read<std::size_t> read_variant(const Json& value, Names texts);
// Exactly two numbers; `expected` names the pair in the messages.
Read<std::pair<double, double>> read_f64_pair(const Json& value, std::string_view expected);

// A record's keys in declaration order and its name in messages ("struct Bed").
struct RecordShape {
  std::string_view name;
  Names keys;
  std::uint64_t required = 0;    // bit i: keys[i] must be given (object form)
  std::size_t min_elements = 0;  // array form: fewer elements fail
};

// Walks a record given as an object (members in document order) or as an array of its
// values in declaration order, calling field(index, value) for each member given. Unknown
// keys, a missing required key (the first in declaration order), too few or too many
// elements and any other JSON type fail. Null members are passed on: each field decides.
template <class F>
Read<void> read_fields(const Json& value, const RecordShape& shape, F&& field) {
  const std::size_t count = shape.keys.size();
  if (value.is_object()) {
    std::uint64_t seen = 0;
    for (const auto& [key, member] : value.items()) {
      std::size_t index = 0;
      for (const std::string_view name : shape.keys) {
        if (name == key) break;
        ++index;
      }
      if (index == count) return unknown_field(key, shape.keys);
      seen |= std::uint64_t{1} << index;
      if (auto read = field(index, member); !read) return read;
    }
    const std::uint64_t missing = shape.required & ~seen;
    for (std::size_t i = 0; i < count; ++i) {
      if ((missing >> i) & 1U) return missing_field(shape.keys[i]);
    }
    return {};
  }
  if (value.is_array()) {
    if (value.size() < shape.min_elements) {
      return invalid_length(value.size(), std::string(shape.name) + " with " +
                                              std::to_string(count) +
                                              (count == 1 ? " element" : " elements"));
    }
    if (value.size() > count) return invalid_length(value.size(), "fewer elements in array");
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto read = field(i, value[i]); !read) return read;
    }
    return {};
  }
  return invalid_type(value, shape.name);
}

// A list whose elements each read with `element`.
template <class T, class F>
Read<std::vector<T>> read_list(const Json& value, F&& element) {
  if (!value.is_array()) return invalid_type(value, "a sequence");
  std::vector<T> items;
  items.reserve(value.size());
  for (const Json& item : value) {
    auto read = element(item);
    if (!read) return tl::unexpected(std::move(read.error()));
    items.push_back(std::move(*read));
  }
  return items;
}

// Stores a read value in its member, passing a failure on.
template <class T, class U>
Read<void> assign(T& member, Read<U> read) {
  if (!read) return tl::unexpected(std::move(read.error()));
  member = T(std::move(*read));
  return {};
}

// A member that null leaves absent.
template <class T, class F>
Read<void> assign_optional(std::optional<T>& member, const Json& value, F&& read) {
  if (value.is_null()) {
    member.reset();
    return {};
  }
  return assign(member, read(value));
}

// An object read as a map of records, keys in ascending byte order.
template <class T, class F>
Read<std::map<std::string, T>> read_map(const Json& value, F&& read) {
  if (!value.is_object()) return invalid_type(value, "a map");
  std::map<std::string, T> entries;
  for (const auto& [key, member] : value.items()) {
    auto entry = read(member);
    if (!entry) return tl::unexpected(std::move(entry.error()));
    entries.insert_or_assign(key, std::move(*entry));
  }
  return entries;
}

// A JSON number for a float member: null when it is not finite.
Json float_value(double value);

}  // namespace dubdesk
