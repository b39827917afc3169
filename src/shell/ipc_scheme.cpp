/*
 * Receives command calls on the ipc scheme and answers them. The calling window, headers and body
 * are gathered into a PendingCall, the body through a chain of asynchronous reads; the complete
 * call is then parsed, checked against the grants, and either run as a shell operation or
 * dispatched to the application. The request is kept alive by a reference taken at the start and
 * dropped after the reply is finished.
 */
#include <webkit2/webkit2.h>

#include "core/command/grants.hpp"
#include "shell/channels.hpp"
#include "shell/scheme_reply.hpp"
#include "shell/schemes.hpp"
#include "shell/shell.hpp"
#include "shell/shell_ops.hpp"

namespace dubdesk {
namespace {

// Bodies are read in pieces on the GTK thread without blocking it; there is no limit here,
// so a command that limits its body sees the whole of it and refuses it itself.
constexpr gsize kBodyChunk = 1 << 20;

// Has one owner at a time: a unique_ptr while a function works on it, and the user data of the
// outstanding read in between.
struct PendingCall {
  Shell* shell;
  std::shared_ptr<MainThread> main_thread;  // stopped once the shell is gone
  std::string label;
  WebKitURISchemeRequest* request;          // one reference, dropped on the GTK thread
  GInputStream* body = nullptr;
  IpcRequest wire;

  // Only the stream is released here. A dispatched call outlives this struct, and its request
  // reference passes on to the reply closure.
  ~PendingCall() {
    if (body != nullptr) g_object_unref(body);
  }
};

void refuse(WebKitURISchemeRequest* request, std::string text) {
  finish_ipc_request(request, Reply::err(Json(std::move(text))));
}

void run_call(std::unique_ptr<PendingCall> pending) {
  WebKitURISchemeRequest* request = pending->request;
  Shell& shell = *pending->shell;
  auto call = parse_ipc_request(std::move(pending->wire));
  if (!call) {
    refuse(request, std::move(call.error()));
    g_object_unref(request);
    return;
  }
  // The label comes from the window that owns the web view, not from the request's contents. Shell
  // operations pass through this check as well, because their prefix is tested after it.
  const Access access = check_access(shell.context().grants, call->name, pending->label);
  if (access != Access::Allowed) {
    refuse(request, access_refusal(access, call->name));
    g_object_unref(request);
    return;
  }
  if (call->name.starts_with(kShellOpPrefix)) {
    finish_ipc_request(request, run_shell_op(shell, pending->label, *call));
    g_object_unref(request);
    return;
  }

  // The ids have to be read before the arguments are moved into the invocation below.
  for (const std::uint64_t id : channel_ids_in_args(call->args)) {
    shell.channels().open(pending->label, id);
  }
  Invocation invocation;
  invocation.name = std::move(call->name);
  invocation.args = std::move(call->args);
  invocation.has_body = call->has_body;
  invocation.body = std::move(call->body);
  invocation.headers = std::move(call->headers);
  invocation.window_label = pending->label;
  // A reply may be given on another thread, so finishing the request and dropping its reference
  // are posted to the GTK thread. The closure shares ownership of main_thread, so posting still
  // works when the shell is gone; after stop() the task is discarded.
  invocation.reply = std::make_shared<PendingReply>(
      [main_thread = pending->main_thread, request](Reply reply) {
        main_thread->post([request, reply = std::move(reply)] {
          finish_ipc_request(request, reply);
          g_object_unref(request);
        });
      });
  shell.dispatch(std::move(invocation));
}

void on_body_chunk(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PendingCall> pending(static_cast<PendingCall*>(data));
  GError* error = nullptr;
  GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  // pending->shell is a plain pointer, so this test comes before any use of it. The read has
  // already been finished, so its chunk or error still has to be freed.
  if (pending->main_thread->stopped()) {
    if (chunk != nullptr) g_bytes_unref(chunk);
    g_clear_error(&error);
    return;  // the shell is gone; the request goes with the web view
  }
  if (chunk == nullptr) {
    refuse(pending->request, std::string("the request body could not be read: ") +
                                 (error != nullptr ? error->message : "unknown failure"));
    g_clear_error(&error);
    g_object_unref(pending->request);
    return;
  }
  gsize size = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
  // An empty chunk marks the end of the body: 1.5 MiB arrives as at least two chunks, then an
  // empty one starts the call.
  if (size == 0) {
    g_bytes_unref(chunk);
    run_call(std::move(pending));
    return;
  }
  pending->wire.body.insert(pending->wire.body.end(), bytes, bytes + size);
  g_bytes_unref(chunk);
  // Read out before release() empties the unique_ptr, since the order in which call arguments are
  // evaluated is not fixed.
  GInputStream* stream = pending->body;
  g_input_stream_read_bytes_async(stream, kBodyChunk, G_PRIORITY_DEFAULT, nullptr, on_body_chunk,
                                  pending.release());
}

}  // namespace

void on_ipc_request(WebKitURISchemeRequest* request, void* data) {
  Shell& shell = *static_cast<Shell*>(data);
  ShellWindow* window = shell.window_of_view(webkit_uri_scheme_request_get_web_view(request));
  if (window == nullptr) {
    // No reference has been taken at this point, so there is none to drop.
    refuse(request, "the calling window is unknown");
    return;
  }
  auto pending = std::make_unique<PendingCall>();
  pending->shell = &shell;
  pending->main_thread = shell.main_thread();
  pending->label = window->label;
  pending->request = WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request));
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  pending->wire.method = method != nullptr ? method : "";
  const char* path = webkit_uri_scheme_request_get_path(request);
  pending->wire.path = path != nullptr ? path : "";
  if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
    SoupMessageHeadersIter it;
    soup_message_headers_iter_init(&it, headers);
    const char* name = nullptr;
    const char* value = nullptr;
    while (soup_message_headers_iter_next(&it, &name, &value)) {
      if (g_ascii_strcasecmp(name, "Origin") == 0) pending->wire.origin = value;
      pending->wire.headers.push_back({name, value});
    }
  }
  pending->body = webkit_uri_scheme_request_get_http_body(request);
  // A request without a body stream runs at once, with an empty body.
  if (pending->body == nullptr) {
    run_call(std::move(pending));
    return;
  }
  GInputStream* stream = pending->body;
  g_input_stream_read_bytes_async(stream, kBodyChunk, G_PRIORITY_DEFAULT, nullptr, on_body_chunk,
                                  pending.release());
}

}  // namespace dubdesk
