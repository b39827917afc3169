#pragma once
// The shape every command shares. A topic registers each of its commands next to its code:
//
//   table.light("take_start", take_start, Arg<std::string>{"capture"},
//               Arg<std::optional<std::string>>{"parent"});
//   table.blocking("open_project", open_project, Arg<std::string>{"id"}, State<Studio>{"studio"});
//
// The body is called as body(CommandEnv&, values…) with each Arg as its declared type and
// each State as a reference to the managed object. Arguments are decoded by their keys in
// the declared order; the first failure refuses the call and nothing of the body runs. An
// optional argument (std::optional) may be absent or null, both meaning none.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/command/app_handle.hpp"
#include "core/command/arg_decode.hpp"
#include "core/command/command_mode.hpp"
#include "core/command/invocation.hpp"
#include "core/command/refusals.hpp"
#include "core/error.hpp"

namespace dubdesk {

// What a body may use of its call: the application and the invocation (window label,
// raw body and headers).
struct CommandEnv {
  AppHandle& app;
  Invocation& call;
};

using CommandBody = std::function<Result<Json>()>;
// The body with its decoded arguments, ready to run; or the refusal text of the call.
using PreparedCommand = tl::expected<CommandBody, std::string>;
using CommandPrepare = std::function<PreparedCommand(CommandEnv)>;

struct CommandEntry {
  std::string name;
  CommandMode mode = CommandMode::Blocking;
  CommandPrepare prepare;
  // "key:type" of each argument in decoding order, separated by blanks, as the command
  // manifest writes them.
  std::string args;
  // The source file of the registration, so each command can be held to its topic's folder.
  std::string_view file;
};

// A command's name with the file of the registration that names it: the file is taken
// where the name is written, at the call of light or blocking (or of a helper that takes
// a CommandName in turn). The compiler's builtin stands in for std::source_location, which
// the clang of the sanitizer build lacks with this standard library.
struct CommandName {
  template <class T>
    requires std::is_convertible_v<const T&, std::string_view>
  CommandName(const T& text, const char* where = __builtin_FILE()) : text(text), file(where) {}
  std::string_view text;
  std::string_view file;
};

template <class T>
struct Arg {
  std::string_view key;  // camelCase
};

template <class T>
struct State {
  std::string_view field;  // named in the refusal when the state was never registered
};

namespace command_detail {

template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

template <class T>
struct StateRef {
  std::shared_ptr<T> object;
};

template <class P>
struct Slot;
template <class T>
struct Slot<Arg<T>> {
  using type = T;
};
template <class T>
struct Slot<State<T>> {
  using type = StateRef<T>;
};

template <class T>
bool decode_one(const CommandEnv& env, std::string_view command, const Arg<T>& arg,
                std::optional<T>& out, std::string& refusal) {
  const Json& args = env.call.args;
  const Json* value = nullptr;
  if (args.is_object()) {
    auto it = args.find(arg.key);
    if (it != args.end()) value = &*it;
  }
  if constexpr (IsOptional<T>::value) {
    if (value == nullptr || value->is_null()) {
      out.emplace(std::nullopt);
      return true;
    }
    auto decoded = ArgDecoder<typename T::value_type>::decode(*value);
    if (!decoded) {
      refusal = refusal_invalid_args(command, arg.key, decoded.error());
      return false;
    }
    out.emplace(std::move(*decoded));
    return true;
  } else {
    if (value == nullptr) {
      refusal = refusal_invalid_args(command, arg.key, reason_missing_key(command, arg.key));
      return false;
    }
    auto decoded = ArgDecoder<T>::decode(*value);
    if (!decoded) {
      refusal = refusal_invalid_args(command, arg.key, decoded.error());
      return false;
    }
    out.emplace(std::move(*decoded));
    return true;
  }
}

template <class T>
bool decode_one(const CommandEnv& env, std::string_view command, const State<T>& state,
                std::optional<StateRef<T>>& out, std::string& refusal) {
  auto object = env.app.state.get<T>();
  if (!object) {
    refusal = refusal_state_not_managed(command, state.field);
    return false;
  }
  out.emplace(StateRef<T>{std::move(object)});
  return true;
}

template <class T>
std::string arg_spec(const Arg<T>& arg) {
  return std::string(arg.key) + ":" + ArgTypeName<T>::get();
}
template <class T>
std::string arg_spec(const State<T>&) {
  return {};
}

template <class... P>
std::string arg_specs(const P&... params) {
  std::string specs;
  for (const std::string& spec : {std::string(), arg_spec(params)...}) {
    if (spec.empty()) continue;
    if (!specs.empty()) specs += ' ';
    specs += spec;
  }
  return specs;
}

template <class T>
T&& pass(std::optional<T>& slot) {
  return std::move(*slot);
}
template <class T>
T& pass(std::optional<StateRef<T>>& slot) {
  return *slot->object;
}

template <class F, class... P, std::size_t... I>
CommandPrepare make_prepare(std::string name, F body, std::tuple<P...> params,
                            std::index_sequence<I...>) {
  return [name = std::move(name), body = std::move(body),
          params = std::move(params)](CommandEnv env) -> PreparedCommand {
    auto values =
        std::make_shared<std::tuple<std::optional<typename Slot<P>::type>...>>();
    std::string refusal;
    bool decoded =
        (decode_one(env, name, std::get<I>(params), std::get<I>(*values), refusal) && ...);
    if (!decoded) return tl::unexpected(std::move(refusal));
    return CommandBody([env, body, values]() mutable -> Result<Json> {
      return body(env, pass(std::get<I>(*values))...);
    });
  };
}

}  // namespace command_detail

// The answer of a body whose work gives no result: null, or the failure.
inline Result<Json> null_or_error(Status status) {
  if (!status) return Unexpected(std::move(status.error()));
  return Json(nullptr);
}

// The answer of a body whose result is bytes: they are answered as they are (a raw reply),
// and the null returned after them is not delivered.
inline Result<Json> raw_answer(CommandEnv& env, Result<std::string> bytes) {
  if (!bytes) return Unexpected(std::move(bytes.error()));
  env.call.reply->settle(Reply::raw(std::vector<std::uint8_t>(bytes->begin(), bytes->end())));
  return Json(nullptr);
}

// The answer of a body that gives a text or nothing (a cancelled dialog): the text, null, or
// the failure.
inline Result<Json> optional_text(Result<std::optional<std::string>> answer) {
  if (!answer) return Unexpected(std::move(answer).error());
  return *answer ? Json(**answer) : Json(nullptr);
}

class CommandTable {
 public:
  // False when the name is registered already; the first entry stays.
  bool add(CommandEntry entry);

  template <class F, class... P>
  bool light(CommandName name, F body, P... params) {
    return add_typed(name, CommandMode::Light, std::move(body), std::move(params)...);
  }

  template <class F, class... P>
  bool blocking(CommandName name, F body, P... params) {
    return add_typed(name, CommandMode::Blocking, std::move(body), std::move(params)...);
  }

  const CommandEntry* find(std::string_view name) const;
  const std::vector<CommandEntry>& entries() const { return entries_; }

 private:
  template <class F, class... P>
  bool add_typed(CommandName name, CommandMode mode, F body, P... params) {
    std::string args = command_detail::arg_specs(params...);
    return add(CommandEntry{
        std::string(name.text), mode,
        command_detail::make_prepare(std::string(name.text), std::move(body),
                                     std::tuple<P...>(std::move(params)...),
                                     std::index_sequence_for<P...>{}),
        std::move(args), name.file});
  }

  std::vector<CommandEntry> entries_;
};

}  // namespace dubdesk
