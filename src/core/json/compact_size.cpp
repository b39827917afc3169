/*
 * Computes how many bytes a JSON value takes as compact text without building that text.
 * compact_json_size recurses through objects and arrays, adding punctuation to the sizes of their
 * parts. Keys and string values share quoted_size, while floats are formatted with json_float_text
 * and their text measured.
 */
#include "core/json/compact_size.hpp"

#include <string>

#include "core/json/number.hpp"

namespace dubdesk {

namespace {

// Starts at 2 for the quotes. A line feed adds 2 and byte 0x01 adds 6; the unsigned cast keeps
// UTF-8 bytes from 0x80 up from counting as control bytes.
std::uint64_t quoted_size(const std::string& text) {
  std::uint64_t size = 2;
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (byte) {
      case '"': case '\\': case '\b': case '\f': case '\n': case '\r': case '\t':
        size += 2;
        break;
      default:
        size += byte < 0x20 ? 6 : 1;  // other control bytes become \u00XX
    }
  }
  return size;
}

// Starts at 1 so that 0 has a digit; 1234 is divided three times and gives 4.
std::uint64_t integer_size(std::uint64_t magnitude) {
  std::uint64_t digits = 1;
  for (; magnitude >= 10; magnitude /= 10) ++digits;
  return digits;
}

}  // namespace

std::uint64_t compact_json_size(const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      // The empty check keeps the unsigned size() - 1 from wrapping. {"a":1} gives 2 + 0, then 3 +
      // 1 + 1, so 7.
      std::uint64_t size = 2 + (value.empty() ? 0 : value.size() - 1);  // braces, commas
      for (const auto& [key, member] : value.items()) {
        size += quoted_size(key) + 1 + compact_json_size(member);
      }
      return size;
    }
    case Json::value_t::array: {
      std::uint64_t size = 2 + (value.empty() ? 0 : value.size() - 1);
      for (const auto& element : value) size += compact_json_size(element);
      return size;
    }
    case Json::value_t::string:
      return quoted_size(value.get_ref<const std::string&>());
    case Json::value_t::boolean:
      return value.get<bool>() ? 4 : 5;
    case Json::value_t::null:
      return 4;
    case Json::value_t::number_unsigned:
      return integer_size(value.get<std::uint64_t>());
    case Json::value_t::number_integer: {
      const auto number = value.get<std::int64_t>();
      // The magnitude of the lowest value does not fit a signed number.
      const auto magnitude = number < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(number)
                                        : static_cast<std::uint64_t>(number);
      return (number < 0 ? 1 : 0) + integer_size(magnitude);
    }
    case Json::value_t::number_float:
      return json_float_text(value.get<double>()).size();
    default:
      return 0;  // binary and discarded values have no JSON text
  }
}

}  // namespace dubdesk
