/*
 * Handles a message in two stages. Decoding picks the variant by "kind" and checks that the
 * members it needs are present and of the right type; booth_send then checks the sender and the
 * values, and emits the event to the main window. A message refused at either stage emits nothing.
 */
#include "booth/booth_messages.hpp"

#include <cmath>

#include "booth/booth_window.hpp"
#include "core/utf8_text.hpp"

namespace dubdesk {
namespace {

// The label of the window that receives the events, as opposed to kBoothLabel, the only sender
// accepted.
constexpr std::string_view kMainLabel = "main";

// Both failures name the member: an absent one gets its own reason, a mistyped one gets the
// decoder's reason wrapped with the name.
template <class T>
Decoded<T> field(const Json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return tl::unexpected(reason_missing_field(name));
  auto value = ArgDecoder<T>::decode(*it);
  if (!value) return tl::unexpected(reason_in_field(name, value.error()));
  return value;
}

Decoded<BoothMsg> decode_key(const Json& value) {
  Key key;
  // Members in declaration order, so the first missing or mistyped one is named.
  auto text = [&](const char* name, std::string& out) {
    // The helper returns an empty text for success, which the loop below relies on to tell a good
    // member from a refused one.
    auto decoded = field<std::string>(value, name);
    if (decoded) out = std::move(*decoded);
    return decoded.has_value() ? std::string() : decoded.error();
  };
  auto flag = [&](const char* name, bool& out) {
    auto decoded = field<bool>(value, name);
    if (decoded) out = *decoded;
    return decoded.has_value() ? std::string() : decoded.error();
  };
  // A braced list is evaluated from left to right, so the reasons stand in member order. All seven
  // members are decoded before the first reason is looked at.
  for (auto reason : {text("key", key.key), text("code", key.code), flag("ctrl", key.ctrl),
                      flag("shift", key.shift), flag("alt", key.alt), flag("meta", key.meta),
                      flag("repeat", key.repeat)}) {
    if (!reason.empty()) return tl::unexpected(reason);
  }
  return BoothMsg(std::move(key));
}

// Counts characters rather than bytes, so that a letter written in several bytes can still count
// as one.
bool is_one_char(std::string_view text) {
  return !text.empty() && char_count(text) == 1;
}

Json key_json(const Key& key) {
  Json out = Json::object();
  out["key"] = key.key;
  out["code"] = key.code;
  out["ctrl"] = key.ctrl;
  out["shift"] = key.shift;
  out["alt"] = key.alt;
  out["meta"] = key.meta;
  out["repeat"] = key.repeat;
  return out;
}

}  // namespace

Decoded<BoothMsg> ArgDecoder<BoothMsg>::decode(const Json& value) {
  if (!value.is_object()) return tl::unexpected(reason_expected("an object", value));
  auto kind = field<std::string>(value, "kind");
  if (!kind) return tl::unexpected(kind.error());
  if (*kind == "hello") return BoothMsg(BoothHello{});
  if (*kind == "ping") {
    auto t0 = field<double>(value, "t0");
    if (!t0) return tl::unexpected(t0.error());
    return BoothMsg(BoothPing{*t0});
  }
  if (*kind == "key") return decode_key(value);
  // The comparison is exact, so "Ping" is refused as an unknown variant.
  return tl::unexpected(reason_unknown_variant(*kind));
}

// "Enter", "F5" and "ArrowLeft" pass; "enter", "5" and "Page Up" do not. The length test bounds
// the text before the loop walks it.
bool is_key_name(std::string_view text) {
  if (text.empty() || text.size() > 32 || text[0] < 'A' || text[0] > 'Z') return false;
  for (char c : text) {
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    if (!letter && !(c >= '0' && c <= '9')) return false;
  }
  return true;
}

Result<Json> booth_send(CommandEnv& env, BoothMsg msg) {
  // The sender is checked before the message is looked at, so another window gets the same refusal
  // whatever it sends.
  if (auto sender = require_booth_window(env.call.window_label); !sender) {
    return Unexpected(std::move(sender.error()));
  }
  if (std::holds_alternative<BoothHello>(msg)) {
    env.app.emitter.emit_to(kMainLabel, "booth:hello", Json(nullptr));
  } else if (const auto* ping = std::get_if<BoothPing>(&msg)) {
    // JSON has no way to write NaN or infinity, so such a value could not reach the main window as
    // a number.
    if (!std::isfinite(ping->t0)) return Unexpected(error_invalid("t0: not a number"));
    Json payload = Json::object();
    payload["t0"] = ping->t0;
    env.app.emitter.emit_to(kMainLabel, "booth:ping", payload);
  } else {
    const auto& key = std::get<Key>(msg);
    // The key may be a typed character such as "a" or a name such as "Enter". The code has to be a
    // name such as "KeyA", but may be empty; an empty key is refused.
    const bool key_ok = is_one_char(key.key) || is_key_name(key.key);
    const bool code_ok = key.code.empty() || is_key_name(key.code);
    if (!key_ok || !code_ok) return Unexpected(error_invalid("not a key"));
    env.app.emitter.emit_to(kMainLabel, "booth:key", key_json(key));
  }
  return Json(nullptr);
}

}  // namespace dubdesk
