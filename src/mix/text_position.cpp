#include "mix/text_position.hpp"

#include <charconv>
#include <optional>

#include "core/json/json.hpp"

namespace dubdesk {

namespace {

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  const std::size_t found = text.find_first_not_of(" \t\n\r", at);
  return found == std::string_view::npos ? text.size() : found;
}

// The end (one past the closing quote) of the string that starts at `at`.
std::size_t string_end(std::string_view text, std::size_t at) {
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
    } else if (text[i] == '"') {
      return i + 1;
    }
  }
  return text.size();
}

// One past the last byte of the value that starts at `at`.
std::size_t value_stop(std::string_view text, std::size_t at) {
  if (at >= text.size()) return text.size();
  if (text[at] == '"') return string_end(text, at);
  if (text[at] == '{' || text[at] == '[') {
    std::size_t depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
      if (text[i] == '"') {
        i = string_end(text, i) - 1;
      } else if (text[i] == '{' || text[i] == '[') {
        ++depth;
      } else if ((text[i] == '}' || text[i] == ']') && --depth == 0) {
        return i + 1;
      }
    }
    return text.size();
  }
  std::size_t i = at;
  while (i < text.size() && std::string_view(",]} \t\n\r").find(text[i]) == std::string_view::npos) {
    ++i;
  }
  return i;
}

struct Entry {
  std::size_t key_stop = 0;  // one past the key's closing quote; 0 in an array
  std::size_t value = 0;     // where the value starts
};

// The member or element named by `step` of the container at `at`; of repeated keys, the last.
std::optional<Entry> find_entry(std::string_view text, std::size_t at, const std::string& step) {
  if (at >= text.size() || (text[at] != '{' && text[at] != '[')) return std::nullopt;
  const bool object = text[at] == '{';
  std::size_t index = 0;
  std::size_t wanted = 0;
  if (!object) {
    const auto [end, ec] = std::from_chars(step.data(), step.data() + step.size(), wanted);
    if (ec != std::errc() || end != step.data() + step.size()) return std::nullopt;
  }
  std::optional<Entry> found;
  std::size_t i = skip_blanks(text, at + 1);
  while (i < text.size() && text[i] != '}' && text[i] != ']') {
    Entry entry;
    bool match = false;
    if (object) {
      entry.key_stop = string_end(text, i);
      const Json key = Json::parse(text.substr(i, entry.key_stop - i), nullptr, false);
      match = key.is_string() && key.get_ref<const std::string&>() == step;
      i = skip_blanks(text, skip_blanks(text, entry.key_stop) + 1);  // past the colon
    } else {
      match = index == wanted;
    }
    entry.value = i;
    if (match) found = entry;
    i = skip_blanks(text, value_stop(text, i));
    if (i < text.size() && text[i] == ',') i = skip_blanks(text, i + 1);
    ++index;
  }
  return found;
}

}  // namespace

std::size_t value_end(std::string_view text, const ValuePath& path) {
  std::size_t at = skip_blanks(text, 0);
  for (std::size_t i = 0; i < path.steps.size(); ++i) {
    const auto entry = find_entry(text, at, path.steps[i]);
    if (!entry) return 0;
    if (path.at_key && i + 1 == path.steps.size() && entry->key_stop != 0) return entry->key_stop;
    at = entry->value;
  }
  return value_stop(text, at);
}

}  // namespace dubdesk
