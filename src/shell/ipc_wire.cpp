/*
 * Translates a request into a command call, and a command's reply into a response, working on
 * plain values without WebKit. Parsing checks origin, method and path before it looks at the
 * headers or the body. The content type then decides whether the body is handed on as bytes or
 * read as JSON arguments.
 */
#include "shell/ipc_wire.hpp"

#include <algorithm>
#include <string_view>

#include "core/ascii_case.hpp"
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "shell/origin.hpp"

namespace dubdesk {
namespace {

// The media type of a Content-Type value, without parameters, in lower case.
std::string media_type(std::string_view value) {
  // " Application/JSON ; charset=utf-8" gives "application/json"; a value of nothing but blanks
  // gives an empty string.
  value = value.substr(0, value.find(';'));
  const std::size_t first = value.find_first_not_of(" \t");
  const std::size_t last = value.find_last_not_of(" \t");
  return first == std::string_view::npos ? std::string() : ascii_lower(value.substr(first, last - first + 1));
}

IpcResponse json_response(int status, const Json& value) {
  IpcResponse response{status, "application/json", {}};
  auto text = json_text(value, JsonLayout::Compact);
  if (!text) {
    // A value that cannot be JSON text fails with the writer's message instead.
    response.status = 400;
    text = json_text(Json(json_error_text(text.error())), JsonLayout::Compact);
  }
  // Writing the error message can fail too; the literal is already valid JSON text, so the
  // response still has a body.
  const std::string& body = text ? *text : std::string("\"reply not writable\"");
  response.body.assign(body.begin(), body.end());
  return response;
}

}  // namespace

tl::expected<IpcCall, std::string> parse_ipc_request(IpcRequest request) {
  if (request.origin != kAppOrigin) return tl::unexpected(std::string("forbidden origin"));
  if (request.method != "POST") return tl::unexpected(std::string("commands are POST requests"));
  // "/open" passes and names the command "open", while "/", "open" and "/a/b" are refused.
  if (request.path.size() < 2 || request.path.front() != '/' ||
      request.path.find('/', 1) != std::string::npos) {
    return tl::unexpected("no command in " + request.path);
  }
  IpcCall call;
  call.name = request.path.substr(1);

  std::string content_type;
  for (const Header& header : request.headers) {
    const std::string name = ascii_lower(header.name);
    if (name == "content-type") content_type = media_type(header.value);
    if (name.starts_with("x-")) call.headers.push_back({name, header.value});
  }
  // A request without a Content-Type leaves this empty and so counts as a raw call. If the header
  // is repeated, the last one decides.
  if (content_type != "application/json") {
    call.has_body = true;
    call.body = std::move(request.body);
    return call;
  }
  // The "x-" headers were collected before the kind of call was known; a JSON call carries none.
  call.headers.clear();
  const std::string_view text(reinterpret_cast<const char*>(request.body.data()),
                              request.body.size());
  // No caller sends a key twice, and a record read from the arguments must not silently
  // take the later of two values the way it would refuse them in a file.
  auto args = json_parse(text, JsonReadOptions::strict());
  if (!args) {
    return tl::unexpected("invalid args for command `" + call.name +
                          "`: " + json_error_text(args.error()));
  }
  if (!args->is_object()) {
    return tl::unexpected("invalid args for command `" + call.name +
                          "`: the arguments are not a JSON object");
  }
  call.args = std::move(*args);
  return call;
}

IpcResponse encode_reply(const Reply& reply) {
  switch (reply.kind) {
    case Reply::Kind::Ok:
      return json_response(200, reply.value);
    case Reply::Kind::Err:
      return json_response(400, reply.value);
    case Reply::Kind::Raw:
      break;
  }
  std::string type = reply.content_type.empty() ? "application/octet-stream" : reply.content_type;
  // The page tells a JSON result from raw bytes by this type, so a raw reply must not claim it.
  // Comparing the media type also catches "application/json; charset=utf-8".
  if (media_type(type) == "application/json") type = "application/octet-stream";
  return IpcResponse{200, std::move(type), reply.bytes};
}

}  // namespace dubdesk
