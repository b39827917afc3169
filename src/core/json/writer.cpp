/*
 * Turns a Json tree into text by recursive descent, appending to one string that the caller owns.
 * json_text starts from an empty string and goes through json_write, which runs a short-lived
 * Writer; its value method dispatches on the type, and array and object call value again one level
 * deeper. Keys and string values share json_write_string. The first error ends the walk and is
 * handed up through the levels, and what was appended before it stays in the string.
 */
#include "core/json/writer.hpp"

#include <unicode/utf8.h>

#include <charconv>

#include "core/json/number.hpp"

namespace dubdesk {
namespace {

template <class Integer>
void append_integer(std::string& out, Integer value) {
  // The longest 64-bit values, such as -9223372036854775808, take 20 characters, so to_chars
  // cannot run out of room; it writes no terminating null, hence the append up to its end pointer.
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  out.append(buffer, end);
}

void new_line(std::string& out, std::size_t level) {
  out += '\n';
  out.append(2 * level, ' ');
}

class Writer {
 public:
  Writer(std::string& out, JsonLayout layout) : out_(out), pretty_(layout == JsonLayout::Pretty) {}

  JsonResult<void> value(const Json& v, std::size_t level) {
    switch (v.type()) {
      case Json::value_t::null:
        out_ += "null";
        return {};
      case Json::value_t::boolean:
        out_ += v.get<bool>() ? "true" : "false";
        return {};
      case Json::value_t::number_integer:
        append_integer(out_, v.get<std::int64_t>());
        return {};
      case Json::value_t::number_unsigned:
        append_integer(out_, v.get<std::uint64_t>());
        return {};
      case Json::value_t::number_float:
        append_json_float(out_, v.get<double>());
        return {};
      case Json::value_t::string:
        return json_write_string(out_, v.get_ref<const std::string&>());
      case Json::value_t::array:
        return array(v, level);
      case Json::value_t::object:
        return object(v, level);
      case Json::value_t::binary:
        return tl::unexpected(JsonError{"binary data has no JSON text"});
      case Json::value_t::discarded:
        break;
    }
    return tl::unexpected(JsonError{"a discarded value has no JSON text"});
  }

 private:
  JsonResult<void> array(const Json& v, std::size_t level) {
    if (v.empty()) {
      out_ += "[]";
      return {};
    }
    out_ += '[';
    bool first = true;
    for (const Json& element : v) {
      separator(first, level + 1);
      if (auto done = value(element, level + 1); !done) return done;
    }
    close(']', level);
    return {};
  }

  JsonResult<void> object(const Json& v, std::size_t level) {
    if (v.empty()) {
      out_ += "{}";
      return {};
    }
    out_ += '{';
    bool first = true;
    for (const auto& [key, member] : v.items()) {
      separator(first, level + 1);
      if (auto done = json_write_string(out_, key); !done) return done;
      out_ += pretty_ ? ": " : ":";
      if (auto done = value(member, level + 1); !done) return done;
    }
    close('}', level);
    return {};
  }

  // Runs before each element or member: [1,2] in the pretty layout at level 0 gets a line break
  // and two blanks before 1, then a comma, a line break and two blanks before 2.
  void separator(bool& first, std::size_t level) {
    if (!first) out_ += ',';
    first = false;
    if (pretty_) new_line(out_, level);
  }

  // Takes the container's own level, one less than its elements have, so the bracket lines up with
  // the line that opened it.
  void close(char bracket, std::size_t level) {
    if (pretty_) new_line(out_, level);
    out_ += bracket;
  }

  std::string& out_;
  bool pretty_;
};

}  // namespace

JsonResult<void> json_write_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<std::int32_t>(text.size());
  std::int32_t i = 0;
  while (i < length) {
    const std::uint8_t c = bytes[i];
    if (c >= 0x80) {
      const std::int32_t start = i;
      UChar32 scalar;
      // U8_NEXT moves i past the whole sequence and sets scalar negative when it is ill-formed or
      // cut off by the end; start keeps the first byte's index for the message and the copy.
      U8_NEXT(bytes, i, length, scalar);
      if (scalar < 0) {
        return tl::unexpected(JsonError{"invalid UTF-8 byte at index " + std::to_string(start)});
      }
      out.append(text.data() + start, static_cast<std::size_t>(i - start));
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 0xF];
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return {};
}

JsonResult<void> json_write(std::string& out, const Json& value, JsonLayout layout,
                            std::size_t level) {
  return Writer(out, layout).value(value, level);
}

JsonResult<std::string> json_text(const Json& value, JsonLayout layout) {
  std::string out;
  if (auto done = json_write(out, value, layout); !done) return tl::unexpected(done.error());
  return out;
}

}  // namespace dubdesk
