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
#include <type_traits>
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
// An enumeration given as the text of its value among Texts, as read_variant reads it.
template <class E, const auto& Texts>
Read<E> read_enum(const Json& value) {
  auto index = read_variant(value, Texts);
  if (!index) return tl::unexpected(std::move(index.error()));
  return static_cast<E>(*index);
}
// Exactly two numbers; `expected` names the pair in the messages.
Read<std::pair<double, double>> read_f64_pair(const Json& value, std::string_view expected);

// One member of a record's field table: its key, how its value is stored in the record,
// and whether the object form must give it. A table lists the members in declaration order.
template <class R>
struct Field {
  std::string_view key;
  Read<void> (*read)(R& record, const Json& value);
  bool required = true;
};

// The field reader that stores Reader's value in the member.
template <auto Member, auto Reader, class R>
Read<void> member(R& record, const Json& value) {
  auto read = Reader(value);
  if (!read) return tl::unexpected(std::move(read.error()));
  record.*Member = std::move(*read);
  return {};
}

// The same for an optional member, which null leaves absent.
template <auto Member, auto Reader, class R>
Read<void> optional_member(R& record, const Json& value) {
  if (value.is_null()) {
    (record.*Member).reset();
    return {};
  }
  return member<Member, Reader>(record, value);
}

// Whether a record may also come as an array of its values.
enum class RecordForms { ObjectOrArray, ObjectOnly };

// Reads the fields of a record given as an object (members in document order) or, unless
// OBJECT_ONLY, as an array of its values in the table's order, into `record`. Unknown
// keys, a missing required key (the first in the table's order), fewer elements than up to
// the last required member, more elements than members and any other JSON type fail; the
// name ("struct Bed") names the record in the messages. Null members are passed on: each
// field decides.
template <class R>
Read<void> read_fields(const Json& value, std::string_view name,
                       std::span<const Field<std::type_identity_t<R>>> fields, R& record,
                       RecordForms forms = RecordForms::ObjectOrArray) {
  const std::size_t count = fields.size();
  if (value.is_object()) {
    std::vector<bool> seen(count);
    for (const auto& [key, member] : value.items()) {
      std::size_t index = 0;
      while (index < count && fields[index].key != key) ++index;
      if (index == count) {
        std::vector<std::string_view> keys;
        for (const Field<R>& field : fields) keys.push_back(field.key);
        return unknown_field(key, keys);
      }
      seen[index] = true;
      if (auto read = fields[index].read(record, member); !read) return read;
    }
    for (std::size_t i = 0; i < count; ++i) {
      if (fields[i].required && !seen[i]) return missing_field(fields[i].key);
    }
    return {};
  }
  if (value.is_array() && forms == RecordForms::ObjectOrArray) {
    std::size_t least = 0;
    for (std::size_t i = 0; i < count; ++i) {
      if (fields[i].required) least = i + 1;
    }
    if (value.size() < least) {
      return invalid_length(value.size(), std::string(name) + " with " + std::to_string(count) +
                                              (count == 1 ? " element" : " elements"));
    }
    if (value.size() > count) return invalid_length(value.size(), "fewer elements in array");
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (auto read = fields[i].read(record, value[i]); !read) return read;
    }
    return {};
  }
  return invalid_type(value, name);
}

// A record read with its field table, starting from its default value; R is given:
// read_record<Piece>(value, "struct Piece", kPieceFields).
template <class R>
Read<R> read_record(const Json& value, std::string_view name,
                    std::span<const Field<std::type_identity_t<R>>> fields,
                    RecordForms forms = RecordForms::ObjectOrArray) {
  R record{};
  if (auto read = read_fields(value, name, fields, record, forms); !read) {
    return tl::unexpected(std::move(read.error()));
  }
  return record;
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
