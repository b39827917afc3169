/*
 * Turns one script line into a blank, a sleep or a command, or into the text of a failure. Words
 * are peeled off the front of a view of the line, so the order of the steps is the grammar: the
 * "&" mark, the sleep word, the label, the name, and then the untouched rest as JSON.
 */
#include "invoke_script.hpp"

#include <charconv>

#include "core/json/reader.hpp"

namespace dubdesk::testing {
namespace {

std::string_view trim(std::string_view text) {
  const auto begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(" \t\r");
  return text.substr(begin, end - begin + 1);
}

// The first blank-separated word, removed from `text`.
std::string_view take_word(std::string_view& text) {
  text = trim(text);
  const auto end = text.find_first_of(" \t");
  // With no blank left, end is npos and the whole text is the word. An empty text gives an empty
  // word, which parse_script_line reports as a missing label or name.
  std::string_view word = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view{} : trim(text.substr(end));
  return word;
}

}  // namespace

std::variant<ScriptLine, std::string> parse_script_line(std::string_view line) {
  std::string_view rest = trim(line);
  if (rest.empty() || rest.front() == '#') return ScriptLine(ScriptBlank{});
  ScriptCommand command;
  if (rest.front() == '&') {
    command.detached = true;
    rest = trim(rest.substr(1));
  }
  std::string_view word = take_word(rest);
  // After "&" the word is not special: "& sleep 5" is a detached command named "sleep".
  if (!command.detached && word == "sleep") {
    ScriptSleep sleep;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(),
                                           sleep.milliseconds);
    // from_chars stops at the first character it cannot use, so the end check refuses "10ms"; an
    // empty rest already fails through ec.
    if (ec != std::errc() || end != rest.data() + rest.size() || sleep.milliseconds < 0) {
      return std::string("sleep needs a whole number of milliseconds");
    }
    return ScriptLine(sleep);
  }
  if (word == "--label") {
    command.label = std::string(take_word(rest));
    if (command.label.empty()) return std::string("--label needs a label");
    word = take_word(rest);
  }
  if (word.empty()) return std::string("no command name");
  command.name = std::string(word);
  if (!rest.empty()) {
    auto args = json_parse(rest, JsonReadOptions::strict());
    if (!args) return "arguments: " + json_error_text(args.error());
    command.args = std::move(*args);
  }
  return ScriptLine(std::move(command));
}

}  // namespace dubdesk::testing
