#pragma once
// Decoding the arguments of a shell operation, with the same refusal texts as the
// application's commands. The first failure is kept; later reads give none.
#include <optional>
#include <string>
#include <string_view>

#include "core/command/arg_decode.hpp"

namespace dubdesk {

class OpArgs {
 public:
  OpArgs(std::string_view op, const Json& args) : op_(op), args_(args) {}

  template <class T>
  std::optional<T> required(std::string_view key) {
    if (failed()) return std::nullopt;
    const auto it = args_.find(key);
    if (it == args_.end()) {
      refusal_ = refusal_invalid_args(op_, key, reason_missing_key(op_, key));
      return std::nullopt;
    }
    return decode<T>(key, *it);
  }

  // Absent or null: the fallback.
  template <class T>
  std::optional<T> optional(std::string_view key, std::optional<T> fallback = std::nullopt) {
    if (failed()) return std::nullopt;
    const auto it = args_.find(key);
    if (it == args_.end() || it->is_null()) return fallback;
    return decode<T>(key, *it);
  }

  bool failed() const { return !refusal_.empty(); }
  const std::string& refusal() const { return refusal_; }
  void refuse(std::string_view key, std::string_view reason) {
    if (!failed()) refusal_ = refusal_invalid_args(op_, key, reason);
  }

 private:
  template <class T>
  std::optional<T> decode(std::string_view key, const Json& value) {
    auto decoded = ArgDecoder<T>::decode(value);
    if (!decoded) {
      refusal_ = refusal_invalid_args(op_, key, decoded.error());
      return std::nullopt;
    }
    return std::move(*decoded);
  }

  std::string op_;
  const Json& args_;
  std::string refusal_;
};

}  // namespace dubdesk
