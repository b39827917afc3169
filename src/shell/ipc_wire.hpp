#pragma once
// The wire form of command calls between the page and the shell.
//
// Request: POST ipc://localhost/NAME (NAME: an application command, or a shell operation
// "shell:…") from the application's origin.
//   - JSON call: Content-Type "application/json", body = the JSON object of arguments.
//   - Raw call: any other content type (the bridge sends "application/octet-stream"), body =
//     the bytes as they are; the "x-" request headers travel with them.
// Reply: 200 "application/json" = the JSON result; 200 with another content type = raw
// bytes of a raw reply; 400 "application/json" = the failure value (an error object or a
// JSON string). Raw replies never use "application/json".
#include <cstdint>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "core/command/invocation.hpp"

namespace dubdesk {

struct IpcRequest {
  std::string method;
  std::string path;    // "/NAME"
  std::string origin;  // the Origin header
  std::vector<Header> headers;  // every request header, names as received
  std::vector<std::uint8_t> body;
};

struct IpcCall {
  std::string name;
  Json args = Json::object();
  bool has_body = false;
  std::vector<std::uint8_t> body;
  std::vector<Header> headers;  // raw calls: the "x-" headers, names in lower case
};

struct IpcResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::uint8_t> body;
};

// The call, or the refusal text the page receives as a JSON string.
tl::expected<IpcCall, std::string> parse_ipc_request(IpcRequest request);

IpcResponse encode_reply(const Reply& reply);

}  // namespace dubdesk
