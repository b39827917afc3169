// Redaction of one path token, segment by segment. Names that say nothing about the user
// (known system and program folders, drives, the project's own sub-folders) stay; other
// folders become "<dir>" and files the kind of their extension.
#include <algorithm>
#include <iterator>
#include <cctype>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ascii_case.hpp"
#include "telemetry/scrub.hpp"

namespace dubdesk {
namespace shorten_path_detail {

// The folders of the studio's own build tree, so that stack locations of its code stay
// readable.
constexpr std::string_view kSourceTreeWords[] = {
    "src", "assets", "registry", "library", "build", "target", "shell", "deps", "gcc",
    "node_modules"};
constexpr std::string_view kSourceExtensions[] = {
    "c", "cc", "cpp", "h", "hpp", "m", "mm", "css", "html", "wasm",
    "cxx", "hh", "ts", "js", "mjs", "vue"};
// A folder right before one of these is shown as "<project>". Each name is also in kKnownFolders,
// without which it would itself become "<dir>".
constexpr std::string_view kProjectFolders[] = {
    "takes", "processed", ".processed-next", "film", "source", "export", "exports",
    "stems", "mix", "snapshots", "separated"};
constexpr std::string_view kKnownFolders[] = {
    "applications", "library", "application support", "caches", "logs", "appdata", "local",
    "roaming", "temp", "tmp", "var", "private", "folders", "volumes", "program files",
    "program files (x86)", "windows", "system32", "com.halvorne.dubdesk", "dubdesk",
    "contents", "macos", "resources", "binaries", "models", "fonts", "config", "recovery",
    "journal", "spool", "outbox", "src", "target", "debug", "release", "deps", "assets",
    "registry", "takes", "processed", ".processed-next", "film", "source", "export",
    "exports", "stems", "mix", "trash", "snapshots", "separated", "session.json",
    "film.json", "project.json", "script.json", "mix.json", "cues.json", "original.json",
    "settings.json", "telemetry.json", "ffmpeg", "ffmpeg.exe", "dubdesk.exe",
    "halvorne-dubdesk", "halvorne-dubdesk.exe", "ccache", "gcc", "node_modules", "shell"};

template <std::size_t N>
bool listed(const std::string_view (&words)[N], std::string_view word) {
  return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

bool is_separator(char c) { return c == '/' || c == '\\'; }
// The cast matters: isalpha is undefined for a negative char, which a UTF-8 byte can be.
bool is_ascii_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_blank_char(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

struct Split {
  std::string_view core;
  std::string_view suffix;
};

// Trailing punctuation and a ":line" or ":line:column" end go to the suffix.
Split split_suffix(std::string_view segment) {
  // For "main.cpp:12:5." the loop drops the final dot, the first colon is found at 8 and "12:5" is
  // all numbers, so the core is "main.cpp" and the suffix ":12:5.". A segment of punctuation alone
  // gives an empty core.
  std::size_t end = segment.size();
  while (end > 0 && std::string_view(":.,!?").find(segment[end - 1]) != std::string_view::npos) {
    --end;
  }
  const std::string_view rest = segment.substr(0, end);
  const std::size_t colon = rest.find(':');
  if (colon != std::string_view::npos && colon > 0) {
    const std::string_view numbers = rest.substr(colon + 1);
    bool digits_seen = false;
    bool numbered = !numbers.empty();
    // Each colon needs a digit before it, so "12::5" is no position and stays in the core.
    for (char c : numbers) {
      if (std::isdigit(static_cast<unsigned char>(c))) {
        digits_seen = true;
      } else if (c == ':' && digits_seen) {
        digits_seen = false;
      } else {
        numbered = false;
        break;
      }
    }
    if (numbered && digits_seen) end = colon;
  }
  return Split{segment.substr(0, end), segment.substr(end)};
}

// Takes the text after the last dot, 1 to 5 letters or digits. A name whose only dot comes first,
// such as ".profile", has none, and neither has "notes.backup", so redact_segment treats both as
// folders. The view points into the caller's text.
std::optional<std::string_view> file_extension(std::string_view core) {
  const std::size_t dot = core.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = core.substr(dot + 1);
  if (extension.empty() || extension.size() > 5) return std::nullopt;
  if (!std::all_of(extension.begin(), extension.end(), is_ascii_alnum)) return std::nullopt;
  return extension;
}

std::string redact_segment(std::string_view segment) {
  // A drive must be caught before split_suffix, which would move its colon to the suffix and leave
  // "C" to become "<dir>".
  if (segment.size() == 2 && is_ascii_alpha(segment[0]) && segment[1] == ':') {
    return std::string(segment);
  }
  const Split split = split_suffix(segment);
  const std::string_view core = split.core;
  // The empty core covers the empty segment before a leading separator or between two in a row;
  // the "<" test lets placeholders already put in pass unchanged.
  if (core.empty() || core == "~" || core == "." || core == ".." || core == "<email>" ||
      core.starts_with('<') || listed(kKnownFolders, ascii_lower(core))) {
    return std::string(segment);
  }
  // The extension keeps its own case: "Voice.WAV:3" becomes "<audio>.WAV:3".
  if (auto extension = file_extension(core)) {
    return media_kind(*extension) + "." + std::string(*extension) + std::string(split.suffix);
  }
  return "<dir>" + std::string(split.suffix);
}

// A last segment that holds blanks is a file name of several words: each word goes on
// its own, so no word of the name is sent.
std::string redact_words(std::string_view segment) {
  std::string out;
  std::size_t pos = 0;
  // "My Song.mp3" becomes "<dir> <audio>.mp3"; runs of blanks are copied as they are. Each turn
  // takes at least one character, so the loop ends.
  while (pos < segment.size()) {
    std::size_t end = pos;
    if (is_blank_char(segment[pos])) {
      while (end < segment.size() && is_blank_char(segment[end])) ++end;
      out.append(segment.substr(pos, end - pos));
    } else {
      while (end < segment.size() && !is_blank_char(segment[end])) ++end;
      out += redact_segment(segment.substr(pos, end - pos));
    }
    pos = end;
  }
  return out;
}

}  // namespace shorten_path_detail

namespace sp = shorten_path_detail;

std::string media_kind(std::string_view extension) {
  const std::string lower = ascii_lower(extension);
  for (std::string_view audio : {"wav", "mp3", "flac", "aif", "aiff", "ogg", "opus", "m4a"}) {
    if (lower == audio) return "<audio>";
  }
  for (std::string_view video : {"mp4", "mov", "mkv", "avi", "webm", "mxf", "m4v"}) {
    if (lower == video) return "<video>";
  }
  return "<file>";
}

// Drops trailing punctuation and a line number first, so "take.wav," gives "wav". The view lives
// only as long as the text behind `word`.
std::optional<std::string_view> name_extension(std::string_view word) {
  return sp::file_extension(sp::split_suffix(word).core);
}

// Splits at both kinds of slash, redacts each segment and joins them with the separators found.
// "/home/me/film/a.wav" becomes "/<dir>/<project>/film/<audio>.wav".
std::string shorten_path(std::string_view token) {
  std::vector<std::string_view> segments;
  std::vector<char> separators;
  std::size_t start = 0;
  for (std::size_t i = 0; i < token.size(); ++i) {
    if (!sp::is_separator(token[i])) continue;
    segments.push_back(token.substr(start, i - start));
    separators.push_back(token[i]);
    start = i + 1;
  }
  // The rest after the last separator is added even when empty, so there is one more segment than
  // separators, and back() and redacted[0] exist even for an empty token.
  segments.push_back(token.substr(start));

  const bool in_source_tree = std::any_of(segments.begin(), segments.end(), [](auto segment) {
    return sp::listed(sp::kSourceTreeWords, ascii_lower(segment));
  });
  // Needs both a source tree word and a source extension: "src/main.cpp:12" is returned whole,
  // "src/voice.wav" goes on to the redaction.
  if (in_source_tree) {
    const auto extension = sp::file_extension(sp::split_suffix(segments.back()).core);
    if (extension && sp::listed(sp::kSourceExtensions, ascii_lower(*extension))) {
      return std::string(token);
    }
  }

  std::vector<std::string> redacted;
  redacted.reserve(segments.size());
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const bool last = i + 1 == segments.size();
    const bool words = last && std::any_of(segments[i].begin(), segments[i].end(), sp::is_blank_char);
    redacted.push_back(words ? sp::redact_words(segments[i]) : sp::redact_segment(segments[i]));
  }
  // Runs after the redaction, since only a folder that became "<dir>" may turn into "<project>";
  // the name after it is read from the original segments.
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    if (redacted[i] == "<dir>" && sp::listed(sp::kProjectFolders, ascii_lower(segments[i + 1]))) {
      redacted[i] = "<project>";
    }
  }
  std::string out = redacted[0];
  for (std::size_t i = 1; i < redacted.size(); ++i) {
    out += separators[i - 1];
    out += redacted[i];
  }
  return out;
}

}  // namespace dubdesk
