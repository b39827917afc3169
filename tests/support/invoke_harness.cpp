/*
 * Drives commands the way a window does and hands each outcome back as a value a test can compare.
 * A call is checked against the grants, packed into an invocation and dispatched on the harness's
 * runtime; the reply arrives through a callback, which the blocking form turns into a wait with a
 * bound. An explicit stop and the destructor share one flag, so the runtime is stopped once.
 * Running a table entry directly skips the check, the runtime and the callback.
 */
#include "support/invoke_harness.hpp"

#include <future>
#include <memory>
#include <utility>

#include "app/dispatcher.hpp"
#include "app/stop_app.hpp"
#include "core/command/grants.hpp"
#include "core/command/refusals.hpp"
#include "core/error.hpp"

namespace dubdesk::testing {

InvokeHarness::InvokeHarness(const CommandTable* table)
    : table_(table), app_{emitter, dialogs, channels, windows, state_} {}

InvokeHarness::~InvokeHarness() {
  if (!stopped_) stop();
}

bool InvokeHarness::stop(std::chrono::milliseconds bound) {
  if (stopped_) return true;  // the app stops once; later calls stay refused
  // Set before stop_app runs, so the destructor does not stop the runtime again even when the
  // bound ran out.
  stopped_ = true;
  return stop_app(runtime_, state_, bound);
}

void InvokeHarness::start(ShellCall call, std::function<void(Reply)> done) {
  // A refused call is answered here on the calling thread and does not reach the dispatcher, so
  // `done` can run before start returns.
  const Access access = check_access(command_grants(), call.name, call.label);
  if (access != Access::Allowed) {
    done(Reply::err(Json(access_refusal(access, call.name))));
    return;
  }
  Invocation invocation;
  invocation.name = std::move(call.name);
  invocation.args = std::move(call.args);
  if (call.body) {
    invocation.has_body = true;
    invocation.body = std::move(*call.body);
    // A raw body wins over args: whatever the caller put there gives way to an empty object.
    invocation.args = Json::object();
  }
  invocation.headers = std::move(call.headers);
  invocation.window_label = std::move(call.label);
  invocation.reply = std::make_shared<PendingReply>(std::move(done));
  auto returned = table_ ? dispatch_command(runtime_, *table_, app_, std::move(invocation))
                         : handle_invoke(runtime_, app_, std::move(invocation));
  // The local invocation has been moved from, so the reply is settled through the one handed back;
  // left unsettled, invoke would wait out its whole timeout.
  if (returned) returned->reply->settle(Reply::err(Json(refusal_not_found(returned->name))));
}

Reply InvokeHarness::invoke(ShellCall call, std::chrono::seconds timeout) {
  // Shared because the callback can outlive this frame: after a time-out, a late reply still finds
  // a live promise. A std::function also needs a copyable callable, which a lambda owning a bare
  // promise is not.
  auto promise = std::make_shared<std::promise<Reply>>();
  auto reply = promise->get_future();
  start(std::move(call), [promise](Reply settled) { promise->set_value(std::move(settled)); });
  if (reply.wait_for(timeout) != std::future_status::ready) {
    return Reply::err(Json("harness: no reply in time"));
  }
  return reply.get();
}

Reply InvokeHarness::invoke(std::string name, Json args, std::string label) {
  return invoke(ShellCall{std::move(name), std::move(args), std::nullopt, {}, std::move(label)});
}

Json reply_json(const Reply& reply) {
  Json out = Json::object();
  switch (reply.kind) {
    case Reply::Kind::Ok:
      out["ok"] = reply.value;
      break;
    case Reply::Kind::Err:
      out["err"] = reply.value;
      break;
    case Reply::Kind::Raw: {
      Json raw = Json::object();
      raw["contentType"] = reply.content_type;
      raw["size"] = reply.bytes.size();
      out["raw"] = std::move(raw);
      break;
    }
  }
  return out;
}

Json event_json(const EmittedEvent& event) {
  Json out = Json::object();
  out["event"] = event.name;
  out["to"] = event.target;
  out["payload"] = event.payload;
  return out;
}

Json call_entry(const CommandTable& table, AppHandle& app, std::string_view name, Json args,
                std::string window_label) {
  const CommandEntry* entry = table.find(name);
  if (entry == nullptr) return {{"missing", name}};
  Invocation invocation;
  invocation.name = std::string(name);
  invocation.args = std::move(args);
  invocation.window_label = std::move(window_label);
  // Preparing can refuse before the body runs; only the body itself leads to "err" or "ok".
  auto prepared = entry->prepare(CommandEnv{app, invocation});
  if (!prepared) return {{"refused", prepared.error()}};
  auto result = (*prepared)();
  if (!result) return {{"err", serialize_app_error(result.error())}};
  return {{"ok", *result}};
}

}  // namespace dubdesk::testing
