#pragma once
// Conversion of one argument value to its declared type. A topic whose argument is a
// record specializes ArgDecoder for it next to the record, with kType the record's name in
// the command manifest (config/commands.json). A failure gives the reason that the
// "invalid args" refusal quotes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

#include "core/command/refusals.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

template <class T>
using Decoded = tl::expected<T, std::string>;  // the value, or the reason it was refused

template <class T>
struct ArgDecoder;  // static Decoded<T> decode(const Json& value); kType (its manifest type)

template <>
struct ArgDecoder<bool> {
  static constexpr std::string_view kType = "boolean";
  static Decoded<bool> decode(const Json& value);
};

template <>
struct ArgDecoder<std::string> {
  static constexpr std::string_view kType = "string";
  static Decoded<std::string> decode(const Json& value);
};

// Any JSON number, integer or fraction.
template <>
struct ArgDecoder<double> {
  static constexpr std::string_view kType = "number";
  static Decoded<double> decode(const Json& value);
};

// Integers refuse fractions (also 12.0) and values outside their range.
template <>
struct ArgDecoder<std::int64_t> {
  static constexpr std::string_view kType = "integer";
  static Decoded<std::int64_t> decode(const Json& value);
};

template <>
struct ArgDecoder<std::uint64_t> {
  static constexpr std::string_view kType = "integer";
  static Decoded<std::uint64_t> decode(const Json& value);
};

template <>
struct ArgDecoder<std::uint32_t> {
  static constexpr std::string_view kType = "integer";
  static Decoded<std::uint32_t> decode(const Json& value);
};

// A channel the page passed as an argument, written {"__channel__": id}; the body finds
// it through the application's Channels by the calling window and the id.
struct ChannelArg {
  std::uint64_t id = 0;
};

template <>
struct ArgDecoder<ChannelArg> {
  static constexpr std::string_view kType = "channel";
  static Decoded<ChannelArg> decode(const Json& value);
};

// Any JSON value, null included.
template <>
struct ArgDecoder<Json> {
  static constexpr std::string_view kType = "json";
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

// The type of an argument as the command manifest writes it: a list adds "[]", an
// optional argument "?".
template <class T>
struct ArgTypeName {
  static std::string get() { return std::string(ArgDecoder<T>::kType); }
};
template <class T>
struct ArgTypeName<std::vector<T>> {
  static std::string get() { return ArgTypeName<T>::get() + "[]"; }
};
template <class T>
struct ArgTypeName<std::optional<T>> {
  static std::string get() { return ArgTypeName<T>::get() + "?"; }
};

}  // namespace dubdesk
