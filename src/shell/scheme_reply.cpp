/*
 * Wraps an IpcResponse as a WebKit reply and finishes the scheme request with it; ipc replies are
 * encoded first, then take the same path with a header that lets the app's origin read them.
 */
#include "shell/scheme_reply.hpp"

#include <webkit2/webkit2.h>

#include "shell/origin.hpp"

namespace dubdesk {

void finish_scheme_request(WebKitURISchemeRequest* request, IpcResponse response,
                           const ExtraHeaders& headers) {
  // The body moves to the heap because WebKit may read the stream after this function has
  // returned. The free function deletes the vector when the last reference to the bytes goes.
  auto* body = new std::vector<std::uint8_t>(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(),
      [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* reply =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(reply, response.status, nullptr);
  webkit_uri_scheme_response_set_content_type(reply, response.content_type.c_str());
  SoupMessageHeaders* soup = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(soup, "Content-Type", response.content_type.c_str());
  soup_message_headers_append(soup, "Cache-Control", "no-store");
  for (const auto& [name, value] : headers) {
    soup_message_headers_append(soup, name.c_str(), value.c_str());
  }
  // The response takes ownership of the headers, so they are not released below with the other
  // three objects.
  webkit_uri_scheme_response_set_http_headers(reply, soup);
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void finish_ipc_request(WebKitURISchemeRequest* request, const Reply& reply) {
  finish_scheme_request(request, encode_reply(reply),
                        {{"Access-Control-Allow-Origin", std::string(kAppOrigin)}});
}

}  // namespace dubdesk
