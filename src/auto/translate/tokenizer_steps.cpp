/*
 * Builds the text and token functions of a tokenizer from the JSON components that describe them.
 * Each of the three public builders turns null into a default step, a Sequence into a chain of
 * steps made by calling itself, and a known type into a function; another type is an error.
 * Settings are checked and copied while building, so the functions do not refer to the document
 * afterwards and return plain values instead of results. The small readers at the top decide which
 * settings must be present and which fall back to a default.
 */
#include "auto/translate/tokenizer_steps.hpp"

#include <regex>
#include <utility>

#include "auto/translate/charsmap.hpp"
#include "core/base64.hpp"
#include "core/utf8.hpp"
#include "core/utf8_text.hpp"

namespace dubdesk {
namespace {

// A missing or non-text type gives an empty name, which matches no known component and so ends in
// unknown_component.
std::string component_name(const Json& component) {
  const auto type = component.find("type");
  return type != component.end() && type->is_string() ? type->get<std::string>() : std::string();
}

// The pointer refers into the component, so it is good only while the document lives.
Result<const Json*> member(const Json& component, const char* key) {
  const auto found = component.find(key);
  if (found == component.end()) {
    return Unexpected(tokenizer_error(component_name(component) + " without \"" + key + "\""));
  }
  return &*found;
}

Result<std::string> text_member(const Json& component, const char* key) {
  auto value = member(component, key);
  if (!value) return Unexpected(std::move(value).error());
  if (!(*value)->is_string()) {
    return Unexpected(tokenizer_error(component_name(component) + " \"" + key + "\" is no text"));
  }
  return (*value)->get<std::string>();
}

// A value of the wrong type counts as absent rather than as an error; count_member does the same
// with 0.
bool flag_member(const Json& component, const char* key, bool absent) {
  const auto found = component.find(key);
  return found != component.end() && found->is_boolean() ? found->get<bool>() : absent;
}

std::size_t count_member(const Json& component, const char* key) {
  const auto found = component.find(key);
  return found != component.end() && found->is_number_unsigned() ? found->get<std::size_t>() : 0;
}

// Works from left to right and does not search what it has put in: "aaa" with "aa" replaced by "b"
// gives "ba". An empty pattern would match without moving on, so the text is returned as it is.
std::string replace_every(const std::string& text, const std::string& from, const std::string& to) {
  if (from.empty()) return text;
  std::string out;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size()) {
    out.append(text, at, found - at);
    out += to;
  }
  out.append(text, at);
  return out;
}

// Replace: a "String" pattern or a "Regex" one, and the "content" put in its place.
Result<TextStep> replace_step(const Json& component) {
  auto pattern = member(component, "pattern");
  auto content = text_member(component, "content");
  if (!pattern) return Unexpected(std::move(pattern).error());
  if (!content) return Unexpected(std::move(content).error());
  const Json& p = **pattern;
  if (p.is_object() && p.contains("String") && p["String"].is_string()) {
    return TextStep([from = p["String"].get<std::string>(), to = *content](std::string text) {
      return replace_every(text, from, to);
    });
  }
  if (p.is_object() && p.contains("Regex") && p["Regex"].is_string()) {
    try {
      // Compiled once while building, so a pattern the library refuses is reported then; copies of
      // the step share the expression.
      auto expression = std::make_shared<const std::regex>(p["Regex"].get<std::string>());
      return TextStep([expression, to = *content](std::string text) {
        return std::regex_replace(text, *expression, to);
      });
    } catch (const std::regex_error& failure) {
      return Unexpected(tokenizer_error(std::string("Replace pattern: ") + failure.what()));
    }
  }
  return Unexpected(tokenizer_error("Replace pattern is neither String nor Regex"));
}

// The prepending of a Metaspace component: "always", "first" or "never"; the older
// "add_prefix_space" true stands for "always".
Result<std::string> prepend_scheme(const Json& component) {
  const auto scheme = component.find("prepend_scheme");
  if (scheme == component.end()) return flag_member(component, "add_prefix_space", true) ? "always" : "never";
  if (scheme->is_string()) {
    const std::string text = scheme->get<std::string>();
    if (text == "always" || text == "first" || text == "never") return text;
  }
  return Unexpected(tokenizer_error("Metaspace prepend_scheme " + scheme->dump()));
}

// Builds the steps in list order, which is the order they run in, and gives up at the first that
// fails. The builders pass themselves as build, so a Sequence may hold another.
template <class Step, class Build>
Result<std::vector<Step>> each_component(const Json& component, const char* key, Build build) {
  auto list = member(component, key);
  if (!list) return Unexpected(std::move(list).error());
  if (!(*list)->is_array()) return Unexpected(tokenizer_error("Sequence \"" + std::string(key) + "\" is no list"));
  std::vector<Step> steps;
  for (const Json& item : **list) {
    auto step = build(item);
    if (!step) return Unexpected(std::move(step).error());
    steps.push_back(std::move(*step));
  }
  return steps;
}

AppError unknown_component(const char* kind, const Json& component) {
  return tokenizer_error(std::string(kind) + " " +
                         (component.is_object() ? "\"" + component_name(component) + "\"" : component.dump()) +
                         " is not supported");
}

// Matches exactly two upper-case hex digits: "<0x0A>" is a byte, "<0x0a>" stays ordinary text.
bool is_byte_token(const std::string& token) {
  auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); };
  return token.size() == 6 && token.compare(0, 3, "<0x") == 0 && hex(token[3]) && hex(token[4]) &&
         token[5] == '>';
}

// Joins runs of byte tokens into characters: "<0xC3>" and "<0xA9>" together become one "é", which
// neither is alone. A run is judged as a whole when an ordinary token or the end of the list
// closes it.
std::vector<std::string> byte_fallback(std::vector<std::string> tokens) {
  std::vector<std::string> out;
  std::string bytes;
  std::size_t count = 0;
  auto flush = [&] {
    if (count == 0) return;
    if (utf8_lossy(bytes) == bytes) {
      out.push_back(bytes);
    } else {
      // One replacement character per byte of the run, even where part of it was valid: "<0x41>"
      // and "<0xFF>" give two of them and no "A".
      for (std::size_t i = 0; i < count; ++i) out.emplace_back("\xEF\xBF\xBD");
    }
    bytes.clear();
    count = 0;
  };
  for (std::string& token : tokens) {
    if (is_byte_token(token)) {
      bytes.push_back(static_cast<char>(std::stoi(token.substr(3, 2), nullptr, 16)));
      ++count;
      continue;
    }
    flush();
    out.push_back(std::move(token));
  }
  flush();
  return out;
}

// Removes up to `start` leading and `stop` trailing copies of the character.
std::string strip_char(const std::string& token, const std::string& c, std::size_t start, std::size_t stop) {
  std::size_t begin = 0, end = token.size();
  for (std::size_t i = 0; i < start && !c.empty() && token.compare(begin, c.size(), c) == 0; ++i) begin += c.size();
  // The test against begin stops the trailing pass from taking characters the leading one removed,
  // and keeps end from running below zero: "aa" with one leading and five trailing "a" gives an
  // empty text.
  for (std::size_t i = 0; i < stop && !c.empty() && end >= begin + c.size() &&
                          token.compare(end - c.size(), c.size(), c) == 0;
       ++i) {
    end -= c.size();
  }
  return token.substr(begin, end - begin);
}

}  // namespace

AppError tokenizer_error(std::string_view detail) {
  return error_new(ErrorCode::AutoTranslate).with_detail(std::string("tokenizer: ") + std::string(detail));
}

Result<TextStep> normalizer_step(const Json& component) {
  if (component.is_null()) return TextStep([](std::string text) { return text; });
  const std::string type = component.is_object() ? component_name(component) : "";
  if (type == "Sequence") {
    auto steps = each_component<TextStep>(component, "normalizers", normalizer_step);
    if (!steps) return Unexpected(std::move(steps).error());
    return TextStep([steps = std::move(*steps)](std::string text) {
      for (const TextStep& step : steps) text = step(std::move(text));
      return text;
    });
  }
  if (type == "Precompiled") {
    auto blob = member(component, "precompiled_charsmap");
    if (!blob) return Unexpected(std::move(blob).error());
    // Starts as empty text, so a null charsmap reaches Charsmap::parse as no bytes; after
    // decoding, an empty optional means malformed base64.
    std::optional<std::string> bytes = std::string();
    if (!(*blob)->is_null()) {
      if ((*blob)->is_string()) bytes = decode_base64((*blob)->get_ref<const std::string&>());
      if (!(*blob)->is_string() || !bytes) return Unexpected(tokenizer_error("Precompiled charsmap is no base64"));
    }
    auto map = Charsmap::parse(*bytes);
    if (!map) return Unexpected(std::move(map).error());
    return TextStep([map = std::make_shared<const Charsmap>(std::move(*map))](std::string text) {
      return map->normalize(text);
    });
  }
  if (type == "Replace") return replace_step(component);
  if (type == "Strip") {
    const bool left = flag_member(component, "strip_left", true);
    const bool right = flag_member(component, "strip_right", true);
    return TextStep([left, right](std::string text) {
      const std::string_view kept = trim_white_space(text);
      // Text that is all white space is settled before the offsets are taken, as an empty view
      // need not point into it. Stripping either side then removes everything.
      if (kept.empty()) return left || right ? std::string() : text;
      // For "  ab " with only the left side stripped, lead is 2 and end stays 5, which leaves "ab
      // ".
      const auto lead = static_cast<std::size_t>(kept.data() - text.data());
      const std::size_t begin = left ? lead : 0;
      const std::size_t end = right ? lead + kept.size() : text.size();
      return text.substr(begin, end - begin);
    });
  }
  return Unexpected(unknown_component("normalizer", component));
}

Result<PreTokenizer> pre_tokenizer_step(const Json& component) {
  if (component.is_null()) {
    return PreTokenizer([](std::string text, bool) { return std::vector<std::string>{std::move(text)}; });
  }
  const std::string type = component.is_object() ? component_name(component) : "";
  if (type == "Sequence") {
    auto steps = each_component<PreTokenizer>(component, "pretokenizers", pre_tokenizer_step);
    if (!steps) return Unexpected(std::move(steps).error());
    return PreTokenizer([steps = std::move(*steps)](std::string text, bool first) {
      std::vector<std::string> words{std::move(text)};
      for (const PreTokenizer& step : steps) {
        std::vector<std::string> next;
        for (std::size_t i = 0; i < words.size(); ++i) {
          // Only the first word of a text that opens the input can still count as first; words cut
          // off later in it do not, whatever step made them.
          for (std::string& part : step(std::move(words[i]), first && i == 0)) next.push_back(std::move(part));
        }
        words = std::move(next);
      }
      return words;
    });
  }
  if (type == "Metaspace") {
    auto replacement = text_member(component, "replacement");
    if (!replacement) return Unexpected(std::move(replacement).error());
    auto scheme = prepend_scheme(component);
    if (!scheme) return Unexpected(std::move(scheme).error());
    const bool split = flag_member(component, "split", true);
    // With "▁" as the replacement and "always", "a  b" becomes "▁a▁▁b" and is cut in front of each
    // later marker into "▁a", "▁" and "▁b", so the words joined again give the marked text. Only
    // the space character is replaced, not tabs or line ends.
    return PreTokenizer([r = *replacement, scheme = *scheme, split](std::string text, bool first) {
      std::vector<std::string> words;
      if (text.empty()) return words;
      text = replace_every(text, " ", r);
      const bool prepend = scheme == "always" || (scheme == "first" && first);
      // Text that already begins with the marker, perhaps from a leading space, does not get a
      // second one.
      if (prepend && text.compare(0, r.size(), r) != 0) text.insert(0, r);
      // An empty marker gives no place to cut at, and the search below would not advance with it.
      if (!split || r.empty()) {
        if (!text.empty()) words.push_back(std::move(text));
        return words;
      }
      std::size_t start = 0;
      for (std::size_t at = text.find(r, r.size()); at != std::string::npos; at = text.find(r, at + r.size())) {
        if (at > start) words.push_back(text.substr(start, at - start));
        start = at;
      }
      if (start < text.size()) words.push_back(text.substr(start));
      return words;
    });
  }
  return Unexpected(unknown_component("pre-tokenizer", component));
}

Result<TokenStep> decoder_step(const Json& component) {
  if (component.is_null()) {
    // Without a decoder the tokens are joined by single spaces, none before the first.
    return TokenStep([](std::vector<std::string> tokens) {
      std::string joined;
      for (std::size_t i = 0; i < tokens.size(); ++i) joined += (i ? " " : "") + tokens[i];
      return std::vector<std::string>{joined};
    });
  }
  const std::string type = component.is_object() ? component_name(component) : "";
  if (type == "Sequence") {
    auto steps = each_component<TokenStep>(component, "decoders", decoder_step);
    if (!steps) return Unexpected(std::move(steps).error());
    // Each step sees the whole list left by the one before and may change its length, so order
    // matters: Strip before Fuse trims each token, after it only the ends of the joined text.
    return TokenStep([steps = std::move(*steps)](std::vector<std::string> tokens) {
      for (const TokenStep& step : steps) tokens = step(std::move(tokens));
      return tokens;
    });
  }
  if (type == "Replace") {
    auto replace = replace_step(component);
    if (!replace) return Unexpected(std::move(replace).error());
    return TokenStep([replace = std::move(*replace)](std::vector<std::string> tokens) {
      // Tokens are treated one by one, so a pattern that spans two of them matches only after a
      // Fuse.
      for (std::string& token : tokens) token = replace(std::move(token));
      return tokens;
    });
  }
  if (type == "ByteFallback") return TokenStep(byte_fallback);
  if (type == "Fuse") {
    return TokenStep([](std::vector<std::string> tokens) {
      std::string joined;
      for (const std::string& token : tokens) joined += token;
      return std::vector<std::string>{joined};
    });
  }
  if (type == "Strip") {
    auto content = text_member(component, "content");
    if (!content) return Unexpected(std::move(content).error());
    const std::size_t start = count_member(component, "start"), stop = count_member(component, "stop");
    return TokenStep([c = *content, start, stop](std::vector<std::string> tokens) {
      for (std::string& token : tokens) token = strip_char(token, c, start, stop);
      return tokens;
    });
  }
  if (type == "Metaspace") {
    auto replacement = text_member(component, "replacement");
    if (!replacement) return Unexpected(std::move(replacement).error());
    auto scheme = prepend_scheme(component);
    if (!scheme) return Unexpected(std::move(scheme).error());
    // Undoes the pre-tokeniser's marking: "▁Hello" and "▁world" become "Hello" and " world". Only
    // the first token loses a space, and only one, since at most one marker was prepended to the
    // text; with "never" none was.
    return TokenStep([r = *replacement, strip = *scheme != "never"](std::vector<std::string> tokens) {
      for (std::size_t i = 0; i < tokens.size(); ++i) {
        tokens[i] = replace_every(tokens[i], r, " ");
        if (i == 0 && strip && !tokens[i].empty() && tokens[i][0] == ' ') tokens[i].erase(0, 1);
      }
      return tokens;
    });
  }
  return Unexpected(unknown_component("decoder", component));
}

}  // namespace dubdesk
