#pragma once
// Conversion of one argument value to its declared type. A topic whose argument is a
// record specializes ArgDecoder for it next to the record. A failure gives the reason
// that the "invalid args" refusal quotes.
#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/command/refusals.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

template <class T>
using Decoded = tl::expected<T, std::string>;  // the value, or the reason it was refused

template <class T>
struct ArgDecoder;  // static Decoded<T> decode(const Json& value);

template <>
struct ArgDecoder<bool> {
  static Decoded<bool> decode(const Json& value);
};

template <>
struct ArgDecoder<std::string> {
  static Decoded<std::string> decode(const Json& value);
};

// Any JSON number, integer or fraction.
template <>
struct ArgDecoder<double> {
  static Decoded<double> decode(const Json& value);
};

// Integers refuse fractions (also 12.0) and values outside their range.
template <>
struct ArgDecoder<std::int64_t> {
  static Decoded<std::int64_t> decode(const Json& value);
};

template <>
struct ArgDecoder<std::uint64_t> {
  static Decoded<std::uint64_t> decode(const Json& value);
};

// Any JSON value, null included.
template <>
struct ArgDecoder<Json> {
  static Decoded<Json> decode(const Json& value) { return value; }
};

template <class T>
struct ArgDecoder<std::vector<T>> {
  static Decoded<std::vector<T>> decode(const Json& value) {
    if (!value.is_array()) return tl::unexpected(reason_expected("a list", value));
    std::vector<T> items;
    items.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
      auto item = ArgDecoder<T>::decode(value[i]);
      if (!item) return tl::unexpected(reason_in_item(i, item.error()));
      items.push_back(std::move(*item));
    }
    return items;
  }
};

}  // namespace dubdesk
