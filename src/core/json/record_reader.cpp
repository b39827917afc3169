/*
 * Converts parsed JSON values into C++ values and builds the failure messages for those that do
 * not fit. Each reader checks the JSON kind first, then the range or length, and returns either
 * the value or an error made by one of the message builders. Those builders all end in
 * read_failure and describe the offending value through found_text, so wording stays uniform
 * across readers.
 */
#include "core/json/record_reader.hpp"

#include <cmath>
#include <limits>

#include "core/json/number.hpp"
#include "core/json/writer.hpp"

namespace dubdesk {

namespace {

std::string ticked(std::string_view text) { return "`" + std::string(text) + "`"; }

// A wrong kind is a type failure, a number out of range a value failure: for u8, 300 and -1 are
// invalid values, while 1.0 is an invalid type.
template <class T>
Read<T> read_unsigned(const Json& value, std::string_view type) {
  // Must come before the integer test, since is_number_integer is also true for unsigned numbers.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= std::numeric_limits<T>::max()) return static_cast<T>(number);
    return invalid_value(value, type);
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    // The sign is tested before the cast, which would turn -1 into the largest 64-bit value and
    // let it pass as a u64.
    if (number >= 0 && static_cast<std::uint64_t>(number) <= std::numeric_limits<T>::max()) {
      return static_cast<T>(number);
    }
    return invalid_value(value, type);
  }
  return invalid_type(value, type);
}

}  // namespace

// The line stays 0, so json_error_text prints the message alone. The result converts to a failed
// Read of any value type.
tl::unexpected<JsonError> read_failure(std::string message) {
  return tl::unexpected(JsonError{std::move(message)});
}

std::string found_text(const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: {
      std::string quoted;
      // When the string cannot be written as JSON, the assignment replaces anything already
      // appended, so the message stays printable.
      if (!json_write_string(quoted, value.get_ref<const std::string&>())) quoted = "\"?\"";
      return "string " + quoted;
    }
    case Json::value_t::number_integer:
      return "integer " + ticked(std::to_string(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned:
      return "integer " + ticked(std::to_string(value.get<std::uint64_t>()));
    case Json::value_t::number_float:
      return "floating point " + ticked(json_float_text(value.get<double>()));
    case Json::value_t::boolean:
      return "boolean " + ticked(value.get<bool>() ? "true" : "false");
    case Json::value_t::null:
      return "null";
    case Json::value_t::array:
      return "sequence";
    case Json::value_t::object:
      return "map";
    default:
      return "no JSON value";
  }
}

std::string names_text(Names names) {
  if (names.size() == 1) return ticked(names[0]);
  if (names.size() == 2) return ticked(names[0]) + " or " + ticked(names[1]);
  std::string text = "one of ";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += ", ";
    text += ticked(names[i]);
  }
  return text;
}

tl::unexpected<JsonError> invalid_type(const Json& found, std::string_view expected) {
  return read_failure("invalid type: " + found_text(found) + ", expected " + std::string(expected));
}

// For a value of the right kind but outside the range, such as "invalid value: integer `300`,
// expected u8".
tl::unexpected<JsonError> invalid_value(const Json& found, std::string_view expected) {
  return read_failure("invalid value: " + found_text(found) + ", expected " +
                      std::string(expected));
}

tl::unexpected<JsonError> invalid_length(std::size_t count, std::string_view expected) {
  return read_failure("invalid length " + std::to_string(count) + ", expected " +
                      std::string(expected));
}

tl::unexpected<JsonError> missing_field(std::string_view key) {
  return read_failure("missing field " + ticked(key));
}

tl::unexpected<JsonError> unknown_field(std::string_view key, Names keys) {
  return read_failure("unknown field " + ticked(key) + ", expected " + names_text(keys));
}

tl::unexpected<JsonError> unknown_variant(std::string_view text, Names texts) {
  return read_failure("unknown variant " + ticked(text) + ", expected " + names_text(texts));
}

// Integers are accepted too and converted; beyond 2^53 they may be rounded.
Read<double> read_f64(const Json& value) {
  if (!value.is_number()) return invalid_type(value, "f64");
  return value.get<double>();
}

Read<std::uint8_t> read_u8(const Json& value) { return read_unsigned<std::uint8_t>(value, "u8"); }

Read<std::uint32_t> read_u32(const Json& value) {
  return read_unsigned<std::uint32_t>(value, "u32");
}

Read<std::uint64_t> read_u64(const Json& value) {
  return read_unsigned<std::uint64_t>(value, "u64");
}

Read<std::int64_t> read_i64(const Json& value) {
  // The unsigned kind is excluded because is_number_integer covers it too; a number above the
  // signed maximum would otherwise wrap to a negative one here.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    return value.get<std::int64_t>();
  }
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    // The limit is cast to unsigned so both sides compare as unsigned; 2^63 is the first number
    // refused.
    if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(number);
    }
    return invalid_value(value, "i64");
  }
  return invalid_type(value, "i64");
}

Read<bool> read_bool(const Json& value) {
  if (!value.is_boolean()) return invalid_type(value, "a boolean");
  return value.get<bool>();
}

Read<std::string> read_text(const Json& value) {
  if (!value.is_string()) return invalid_type(value, "a string");
  return value.get<std::string>();
}

// Returns a position, which read_enum casts straight to the enumeration, so the order of texts
// must match the enumerators' values from 0 up.
Read<std::size_t> read_variant(const Json& value, Names texts) {
  const std::string* text = nullptr;
  // text points into value, so no copy is made. Both "a" and {"a": null} select a; the size test
  // comes before begin() is read, so an empty object is a type failure.
  if (value.is_string()) {
    text = &value.get_ref<const std::string&>();
  } else if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) {
    text = &value.begin().key();
  } else {
    return invalid_type(value, "string or map");
  }
  // The comparison is exact, including case, and the first match wins.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == *text) return i;
  }
  return unknown_variant(*text, texts);
}

Read<std::pair<double, double>> read_f64_pair(const Json& value, std::string_view expected) {
  if (!value.is_array()) return invalid_type(value, expected);
  // With one element the message names the expected pair; with three it reads "invalid length 3,
  // expected fewer elements in array".
  if (value.size() < 2) return invalid_length(value.size(), expected);
  if (value.size() > 2) return invalid_length(value.size(), "fewer elements in array");
  auto first = read_f64(value[0]);
  // The first element's failure is returned before the second is read, so only one fault is
  // reported.
  if (!first) return tl::unexpected(std::move(first.error()));
  auto second = read_f64(value[1]);
  if (!second) return tl::unexpected(std::move(second.error()));
  return std::pair{*first, *second};
}

// Gives a real null instead of a float holding NaN or infinity, so is_null is true for the result
// and optional_member would read it as absent.
Json float_value(double value) {
  if (!std::isfinite(value)) return nullptr;
  return value;
}

}  // namespace dubdesk
