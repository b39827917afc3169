/*
 * Tests both directions of the page's command calls: parse_ipc_request turns a POST into a command
 * name with either JSON arguments or a raw body, and encode_reply turns a Reply into a status,
 * content type and bytes. The content type decides which form a call has, and has_body tells the
 * command which one it got. Refusals come back as text, which these tests pin because the page can
 * see it.
 */
#include "shell/ipc_wire.hpp"

#include <gtest/gtest.h>

namespace dubdesk {
namespace {

std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Fills in the method and origin that the parser accepts, so a test varies only the path, headers
// and body.
IpcRequest post(std::string path, std::vector<Header> headers, std::string_view body) {
  return IpcRequest{"POST", std::move(path), "app://localhost", std::move(headers),
                    bytes_of(body)};
}

TEST(IpcWire, JsonCallsCarryTheirArgumentsObject) {
  struct Case {
    std::string content_type;
    std::string body;
    Json args;
  };
  // The media type is compared without regard to case or to parameters such as charset, and white
  // space around the object is accepted.
  const std::vector<Case> cases = {
      {"application/json", R"({"id":"proj-1","n":10})", Json{{"id", "proj-1"}, {"n", 10}}},
      {"application/json; charset=UTF-8", "{}", Json::object()},
      {"Application/JSON", R"( {"b":[1,2]} )", Json{{"b", {1, 2}}}},
  };
  for (const Case& c : cases) {
    auto call = parse_ipc_request(
        post("/open_project", {{"Content-Type", c.content_type}, {"x-project", "p"}}, c.body));
    ASSERT_TRUE(call) << c.body << ": " << call.error();
    EXPECT_EQ(call->name, "open_project");
    EXPECT_FALSE(call->has_body);
    EXPECT_EQ(call->args, c.args);
    // The x-project header sent above is dropped, since a JSON call carries its values in the
    // arguments.
    EXPECT_TRUE(call->headers.empty());
  }
}

TEST(IpcWire, RawCallsKeepTheBytesAndTheirXHeaders) {
  // The length is given because the text holds zero bytes; without it the string would end after
  // "RIFF", at 4 bytes instead of 12.
  const std::string body("RIFF\0\0\0\0WAVE", 12);
  auto call = parse_ipc_request(post("/save_take",
                                     {{"Content-Type", "application/octet-stream"},
                                      {"X-Project", "my%20film"},
                                      {"x-line", "L1"},
                                      {"Referer", "app://localhost/"},
                                      {"User-Agent", "test"}},
                                     body));
  ASSERT_TRUE(call) << call.error();
  EXPECT_EQ(call->name, "save_take");
  EXPECT_TRUE(call->has_body);
  EXPECT_EQ(call->body, bytes_of(body));
  EXPECT_EQ(call->args, Json::object());
  // Of the five headers only the two starting with x- are kept, in the order sent and with
  // lower-case names, so a command can look them up in one spelling.
  ASSERT_EQ(call->headers.size(), 2u);
  EXPECT_EQ(call->headers[0].name, "x-project");
  EXPECT_EQ(call->headers[0].value, "my%20film");  // decoding is the command's
  EXPECT_EQ(call->headers[1].name, "x-line");

  // Without a content type the body counts as raw bytes and is not tried as JSON.
  auto untyped = parse_ipc_request(post("/journal_append", {}, "abc"));
  ASSERT_TRUE(untyped);
  EXPECT_TRUE(untyped->has_body);
  EXPECT_EQ(untyped->body, bytes_of("abc"));
}

TEST(IpcWire, MalformedCallsAreRefusedWithText) {
  struct Case {
    IpcRequest request;
    std::string refusal;
  };
  const std::vector<Header> json = {{"Content-Type", "application/json"}};
  // The command name must be exactly one path segment, so both "/" and "/a/b" are refused. Column
  // 23 in the duplicate field case is the closing quote of the second "duck", counted from 1. An
  // empty refusal means that only the start of the message is checked, as the rest is the JSON
  // reader's own wording.
  std::vector<Case> cases = {
      {IpcRequest{"POST", "/fonts", "null", json, bytes_of("{}")}, "forbidden origin"},
      {IpcRequest{"POST", "/fonts", "http://example.com", json, bytes_of("{}")},
       "forbidden origin"},
      {IpcRequest{"GET", "/fonts", "app://localhost", json, {}}, "commands are POST requests"},
      {post("/", json, "{}"), "no command in /"},
      {post("/a/b", json, "{}"), "no command in /a/b"},
      {post("/fonts", json, "[1]"),
       "invalid args for command `fonts`: the arguments are not a JSON object"},
      {post("/fonts", json, R"({"mix":{"duck":1,"duck":2}})"),
       "invalid args for command `fonts`: duplicate field `duck` at line 1 column 23"},
      {post("/fonts", json, ""), ""},
      {post("/fonts", json, "{\"a\":"), ""},
  };
  for (Case& c : cases) {
    // Copied first, because the request is moved into the parser and its path is still needed for
    // the failure message.
    const std::string path = c.request.path;
    auto call = parse_ipc_request(std::move(c.request));
    ASSERT_FALSE(call) << path;
    if (c.refusal.empty()) {
      EXPECT_TRUE(call.error().starts_with("invalid args for command `fonts`: ")) << call.error();
    } else {
      EXPECT_EQ(call.error(), c.refusal);
    }
  }
}

TEST(IpcWire, RepliesEncodeTheirKindInStatusAndContentType) {
  struct Case {
    Reply reply;
    int status;
    std::string content_type;
    std::string body;
  };
  // The status alone separates results from errors: an error that is plain text is still sent as a
  // JSON string, quotes included, and an empty result is sent as null.
  const std::vector<Case> cases = {
      {Reply::ok(Json{{"a", 1}}), 200, "application/json", R"({"a":1})"},
      {Reply::ok(nullptr), 200, "application/json", "null"},
      {Reply::err(Json{{"code", "io"}}), 400, "application/json", R"({"code":"io"})"},
      {Reply::err(Json("Command x not found")), 400, "application/json",
       R"("Command x not found")"},
      {Reply::raw({1, 2, 3}), 200, "application/octet-stream", "\x01\x02\x03"},
      {Reply::raw({7}, "font/woff2"), 200, "font/woff2", "\x07"},
      // A raw reply is never read as JSON by the page.
      {Reply::raw({'{', '}'}, "application/json"), 200, "application/octet-stream", "{}"},
  };
  for (const Case& c : cases) {
    const IpcResponse response = encode_reply(c.reply);
    EXPECT_EQ(response.status, c.status) << c.body;
    EXPECT_EQ(response.content_type, c.content_type) << c.body;
    EXPECT_EQ(std::string(response.body.begin(), response.body.end()), c.body);
  }
}

TEST(IpcWire, AResultThatIsNotJsonTextFailsWithTheWritersMessage) {
  // These two bytes are not valid UTF-8, so they cannot be written as JSON text. The reply was
  // made as a success but has to go out as an error.
  const IpcResponse response = encode_reply(Reply::ok(Json("\xff\xfe")));
  EXPECT_EQ(response.status, 400);
  EXPECT_EQ(response.content_type, "application/json");
  const std::string body(response.body.begin(), response.body.end());
  // Guards front and back against an empty body, and keeps a single quote from passing as both
  // ends.
  ASSERT_GE(body.size(), 2u);
  EXPECT_EQ(body.front(), '"');
  EXPECT_EQ(body.back(), '"');
}

}  // namespace
}  // namespace dubdesk
