/*
 * Reads the text of a request head into method, target and headers, decides whether the connection
 * can be kept, and writes the head of a reply. Parsing is strict: one bad line refuses the whole
 * head, so the headers it returns have token names and values trimmed of blanks. The decision
 * about closing leans on that trimming, since it compares the length with "0" exactly. The
 * functions share no state.
 */
#include "media/http_head.hpp"

#include <algorithm>
#include <cctype>

#include "core/ascii_case.hpp"

namespace dubdesk {
namespace {

constexpr std::size_t kMaxHeaders = 100;

bool is_token_char(char c) {
  // isalnum is undefined for negative values, which a plain char above 127 can have.
  const auto byte = static_cast<unsigned char>(c);
  return std::isalnum(byte) != 0 || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char);
}

// Field values: visible bytes, blanks, tabs and bytes above 127; never CR, LF or NUL.
bool is_field_value(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 32 && byte != 127);
  });
}

std::string_view trim_blanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<HttpRequestHead> parse_request_head(std::string_view head) {
  HttpRequestHead parsed;
  std::size_t line_end = head.find("\r\n");
  const std::string_view line = head.substr(0, line_end);
  const std::size_t first_blank = line.find(' ');
  const std::size_t last_blank = line.rfind(' ');
  // The blanks around the target must be two different ones: "GET /a" has just one and is refused.
  if (first_blank == std::string_view::npos || last_blank == first_blank) return std::nullopt;
  const std::string_view method = line.substr(0, first_blank);
  const std::string_view target = line.substr(first_blank + 1, last_blank - first_blank - 1);
  const std::string_view version = line.substr(last_blank + 1);
  if (!is_token(method) || target.empty() || target.find(' ') != std::string_view::npos ||
      !std::all_of(target.begin(), target.end(),
                   [](char c) { return static_cast<unsigned char>(c) > 32 && c != 127; })) {
    return std::nullopt;
  }
  if (version != "HTTP/1.1" && version != "HTTP/1.0") return std::nullopt;
  parsed.method = method;
  parsed.target = target;
  parsed.http10 = version == "HTTP/1.0";

  std::size_t hosts = 0;
  // line_end is the CRLF before the next field, or npos once the last line has been read. A CRLF
  // at the very end of `head` yields an empty field, which has no colon and is refused.
  while (line_end != std::string_view::npos) {
    const std::size_t start = line_end + 2;
    line_end = head.find("\r\n", start);
    const std::string_view field = head.substr(start, line_end == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : line_end - start);
    // The first colon splits, so "Host: a:80" keeps its port in the value.
    const std::size_t colon = field.find(':');
    // The count is tested before adding, so a 101st field refuses the whole head.
    if (colon == std::string_view::npos || parsed.headers.size() == kMaxHeaders) return std::nullopt;
    const std::string_view name = field.substr(0, colon);
    const std::string_view value = trim_blanks(field.substr(colon + 1));
    // The name is not trimmed, so "Host : a" and a folded line that starts with a blank are
    // refused.
    if (!is_token(name) || !is_field_value(value)) return std::nullopt;
    if (equals_ignoring_ascii_case(name, "host")) ++hosts;
    parsed.headers.emplace_back(std::string(name), std::string(value));
  }
  if (hosts != 1) return std::nullopt;
  return parsed;
}

bool closes_after_reply(const HttpRequestHead& head) {
  if (head.http10) return true;
  if (find_header(head.headers, "Transfer-Encoding") != nullptr) return true;
  // Only the exact text "0" means no body; even "00" closes the connection.
  if (const std::string* length = find_header(head.headers, "Content-Length");
      length != nullptr && *length != "0") {
    return true;
  }
  const std::string* connection = find_header(head.headers, "Connection");
  if (connection == nullptr) return false;
  std::string_view options = *connection;
  while (!options.empty()) {
    const std::size_t comma = options.find(',');
    // For "keep-alive, Close" the second round sees " Close", which matches once trimmed.
    if (equals_ignoring_ascii_case(trim_blanks(options.substr(0, comma)), "close")) return true;
    if (comma == std::string_view::npos) break;
    options.remove_prefix(comma + 1);
  }
  return false;
}

std::string reply_head_text(const MediaReply& reply, bool close) {
  // Kept for a status not listed below.
  std::string_view reason = "Error";
  switch (reply.status) {
    case 200: reason = "OK"; break;
    case 206: reason = "Partial Content"; break;
    case 400: reason = "Bad Request"; break;
    case 404: reason = "Not Found"; break;
    case 405: reason = "Method Not Allowed"; break;
    case 413: reason = "Content Too Large"; break;
    case 416: reason = "Range Not Satisfiable"; break;
    case 500: reason = "Internal Server Error"; break;
    case 503: reason = "Service Unavailable"; break;
  }
  std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " " + std::string(reason) + "\r\n";
  for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\r\n";
  // body.size() counts only the text held in memory, so a reply that streams a file has to bring
  // its own Content-Length.
  if (find_header(reply.headers, "Content-Length") == nullptr) {
    text += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  }
  if (close) text += "Connection: close\r\n";
  text += "\r\n";
  return text;
}

}  // namespace dubdesk
