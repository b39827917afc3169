#pragma once
// A mix, or a bed's shape, as a command argument: the page sends it as plain JSON, and a value that does not
// read as a mix is refused with the reader's message before the command's body runs.
#include "core/command/arg_decode.hpp"
#include "mix/mix_document.hpp"
#include "mix/mix_manifest.hpp"

namespace dubdesk {

template <>
struct ArgDecoder<Mix> {
  static constexpr std::string_view kType = "json";
  static Decoded<Mix> decode(const Json& value) {
    auto mix = read_mix(value);
    if (!mix) return tl::unexpected(std::move(mix.error().message));
    return std::move(*mix);
  }
};

template <>
struct ArgDecoder<Shape> {
  static constexpr std::string_view kType = "json";
  static Decoded<Shape> decode(const Json& value) {
    auto shape = read_shape(value);
    if (!shape) return tl::unexpected(std::move(shape.error().message));
    return std::move(*shape);
  }
};

}  // namespace dubdesk
