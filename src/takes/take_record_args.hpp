#pragma once
// Edit operations and comp pieces as command arguments: decoded strictly by the records'
// own readers (unknown, repeated or missing fields refused).
#include <string_view>

#include "core/command/arg_decode.hpp"
#include "takes/take_records.hpp"

namespace dubdesk {

template <>
struct ArgDecoder<Edit> {
  static constexpr std::string_view kType = "Edit";
  static Decoded<Edit> decode(const Json& value);
};

template <>
struct ArgDecoder<Piece> {
  static constexpr std::string_view kType = "Piece";
  static Decoded<Piece> decode(const Json& value);
};

}  // namespace dubdesk
