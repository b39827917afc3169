/*
 * Rewrites free text so that private names and places leave as short marks. scrub runs its steps
 * in a fixed order, handing the output of one to the next: private values, home folders, users'
 * folders, e-mail addresses, path tokens and loose media names. Later steps build on what earlier
 * ones leave, as a "~" before a slash still starts a path token. scrub_lines applies the same
 * chain line by line and cuts the results.
 */
#include "telemetry/scrub.hpp"

#include <algorithm>
#include <cctype>

#include "core/utf8_text.hpp"

namespace dubdesk {
namespace scrub_steps {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_alpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool is_alnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
// Letters beyond ASCII count as word characters, as in names written in other scripts.
bool is_word(char c) {
  return is_alnum(c) || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool is_slash(char c) { return c == '/' || c == '\\'; }
char fold(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// Needs at <= text.size(), or the subtraction wraps round and the loop reads past the end. An
// empty word matches everywhere.
bool equal_folded(std::string_view text, std::size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (fold(text[at + i]) != fold(word[i])) return false;
  }
  return true;
}

bool is_path_terminator(char c) {
  return std::string_view("\t\n\r\"'(),;<>[]`{|}").find(c) != std::string_view::npos;
}

// Every occurrence of `value`, letters folded, becomes `mark`.
std::string fold_value(std::string_view text, std::string_view value, std::string_view mark) {
  // The value must not be empty: it would match at each position without moving pos, and the loop
  // would not end. scrub's 4-byte minimum and the length test in home_paths_from see to that.
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (equal_folded(text, pos, value)) {
      out += mark;
      pos += value.size();
    } else {
      out += text[pos++];
    }
  }
  return out;
}

// A drive letter at a word boundary, ":", slashes, "users" in any case, slashes and the
// user's folder name become "~".
std::string fold_windows_users(std::string_view text) {
  // Blanks count as part of the name, so "C:\Users\Anna Smith\a.txt" becomes "~\a.txt". Without a
  // further slash the name runs on to the next character of this set or to the end of the text.
  auto is_name = [](char c) {
    return std::string_view("/\\\r\n\"'<>|*?:").find(c) == std::string_view::npos;
  };
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const bool boundary = pos == 0 || !is_word(text[pos - 1]);
    if (boundary && is_alpha(text[pos]) && pos + 1 < text.size() && text[pos + 1] == ':') {
      std::size_t at = pos + 2;
      const std::size_t slashes = at;
      while (at < text.size() && is_slash(text[at])) ++at;
      if (at > slashes && equal_folded(text, at, "users")) {
        at += 5;
        const std::size_t more = at;
        while (at < text.size() && is_slash(text[at])) ++at;
        const std::size_t name = at;
        while (at < text.size() && is_name(text[at])) ++at;
        // Both a slash after "users" and a name after that slash are needed, so "C:\Users" alone
        // and "C:\Users2\x" are copied as they stand.
        if (name > more && at > name) {
          out += '~';
          pos = at;
          continue;
        }
      }
    }
    out += text[pos++];
  }
  return out;
}

// "/Users/<name>" and "/home/<name>" become "~".
std::string fold_user_folders(std::string_view text) {
  auto is_name = [](char c) {
    return !is_space(c) && std::string_view("/\"'<>").find(c) == std::string_view::npos;
  };
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t word = 0;
    // compare clips its range at the end of the text, so a short remainder is simply unequal.
    // "/home/anna/x" becomes "~/x", while "/home/" with no name behind it stays.
    if (text.compare(pos, 7, "/Users/") == 0) word = 7;
    if (text.compare(pos, 6, "/home/") == 0) word = 6;
    if (word != 0) {
      std::size_t at = pos + word;
      while (at < text.size() && is_name(text[at])) ++at;
      if (at > pos + word) {
        out += '~';
        pos = at;
        continue;
      }
    }
    out += text[pos++];
  }
  return out;
}

bool is_local_char(char c) { return is_alnum(c) || std::string_view("._%+-").find(c) != std::string_view::npos; }
bool is_label_char(char c) { return is_alnum(c) || c == '-'; }

// The end of the address whose domain starts at `at` (just after the at sign), or none.
std::size_t email_domain_end(std::string_view text, std::size_t at) {
  std::size_t pos = at;
  while (pos < text.size() && is_label_char(text[pos])) ++pos;
  if (pos == at) return 0;
  // The longest run of ".label" after the first label whose last label starts with two
  // letters or more; the address ends after those letters.
  std::size_t end = 0;
  while (pos < text.size() && text[pos] == '.') {
    const std::size_t label = pos + 1;
    std::size_t letters = label;
    while (letters < text.size() && is_alpha(text[letters])) ++letters;
    // A label may begin with letters and go on otherwise: "host.co1" ends after "co" and leaves
    // the "1" in the text. In "host.org." the last dot has no label behind it, so the end of a
    // sentence survives. Zero can stand for none, since a real end lies beyond the at sign.
    if (letters - label >= 2) end = letters;
    pos = label;
    while (pos < text.size() && is_label_char(text[pos])) ++pos;
    if (pos == label) break;
  }
  return end;
}

std::string fold_emails(std::string_view text) {
  std::string out;
  std::size_t copied = 0;
  std::size_t run = 0;  // start of the run of address characters before pos
  for (std::size_t pos = 0; pos < text.size(); ++pos) {
    // An at sign with no address character before it is not an address. On a match the text from
    // copied up to run goes out first, then the mark; run is set to the end as well, so that it
    // does not fall behind copied.
    if (text[pos] == '@' && run < pos) {
      if (const std::size_t end = email_domain_end(text, pos + 1); end != 0) {
        out.append(text.substr(copied, run - copied));
        out += "<email>";
        copied = end;
        pos = end - 1;
        run = end;
        continue;
      }
    }
    if (!is_local_char(text[pos])) run = pos + 1;
  }
  out.append(text.substr(copied));
  return out;
}

// A token starts at a slash, at "~" with a slash, or at a drive letter, and only at the beginning
// of the text or after a blank, a terminator, ":", "=" or "@". So "dir=/srv/x" holds a token,
// while the slash in "and/or" does not start one.
bool starts_token(std::string_view text, std::size_t i) {
  if (i > 0) {
    const char before = text[i - 1];
    if (!is_space(before) && !is_path_terminator(before) && before != ':' && before != '=' &&
        before != '@') {
      return false;
    }
  }
  const char c = text[i];
  if (is_slash(c)) return true;
  if (c == '~') return i + 1 < text.size() && is_slash(text[i + 1]);
  return is_alpha(c) && i + 2 < text.size() && text[i + 1] == ':' && is_slash(text[i + 2]);
}

// Where the token that starts at i ends: folder names may hold blanks; the file name
// reaches over the blank-separated words up to the last one that ends in an extension,
// so no word of a multi-word file name is left outside the token.
std::size_t token_end(std::string_view text, std::size_t i) {
  // t runs to the next terminator and s stays on the last slash before it, which takes in folder
  // names with blanks. In "/srv/My Films/final cut.txt is missing" the end is first put after
  // "final", then moved after "cut.txt", the last word with an extension. The slash at s is no
  // blank, so a token has at least one character and the caller moves forward.
  std::size_t t = i;
  std::size_t s = i;
  while (t < text.size() && !is_path_terminator(text[t])) {
    if (is_slash(text[t])) s = t;
    ++t;
  }
  std::size_t end = s;
  while (end < t && !is_space(text[end])) ++end;
  std::size_t word = end;
  while (word < t) {
    while (word < t && is_space(text[word])) ++word;
    std::size_t word_end = word;
    while (word_end < t && !is_space(text[word_end])) ++word_end;
    if (word_end > word && name_extension(text.substr(word, word_end - word))) end = word_end;
    word = word_end;
  }
  return end;
}

std::string fold_path_tokens(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!starts_token(text, pos)) {
      out += text[pos++];
      continue;
    }
    const std::size_t end = token_end(text, pos);
    const std::string_view token = text.substr(pos, end - pos);
    if (pos > 0 && text[pos - 1] == ':' && token.starts_with("//")) {
      const std::size_t path = std::min(token.find('/', 2), token.size());
      out.append(token.substr(0, path));
      out += shorten_path(token.substr(path));
    } else {
      out += shorten_path(token);
    }
    pos = end;
  }
  return out;
}

bool is_media_name_char(char c) {
  return !is_space(c) && std::string_view("/\\\"'<>()[]{}|,;").find(c) == std::string_view::npos;
}

constexpr std::string_view kMediaExtensions[] = {"wav", "mp3", "flac", "aiff", "aif",
                                                 "ogg", "opus", "m4a", "mp4", "mov",
                                                 "mkv", "avi", "webm", "mxf", "m4v"};

// The media extension that follows the dot at `dot` and ends at a word boundary.
std::size_t media_extension_at(std::string_view text, std::size_t dot) {
  for (std::string_view extension : kMediaExtensions) {
    const std::size_t end = dot + 1 + extension.size();
    // The size is compared first, so text[end] is read only inside the text. The boundary test
    // also keeps "aif" from matching in ".aiff", which makes the order of the list unimportant.
    if (equal_folded(text, dot + 1, extension) && (end == text.size() || !is_word(text[end]))) {
      return extension.size();
    }
  }
  return 0;
}

// A name ending in a media extension becomes the kind of its medium and the extension as
// written. The name reaches back to the start of its run of name characters and forward
// to the last media extension of the run.
std::string fold_media_names(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!is_media_name_char(text[pos])) {
      out += text[pos++];
      continue;
    }
    std::size_t run_end = pos;
    while (run_end < text.size() && is_media_name_char(text[run_end])) ++run_end;
    std::size_t match_dot = 0;
    std::size_t match_size = 0;
    // Starting one past pos leaves a bare ".wav" alone, such as the rest of "<audio>.wav", whose
    // ">" has ended the run before it. Later matches replace earlier ones: "mix.wav.mp4:12" keeps
    // ".mp4:12" and loses everything before it to the mark for mp4.
    for (std::size_t dot = pos + 1; dot < run_end; ++dot) {
      if (text[dot] != '.') continue;
      if (const std::size_t size = media_extension_at(text, dot); size != 0) {
        match_dot = dot;
        match_size = size;
      }
    }
    if (match_size == 0) {
      out.append(text.substr(pos, run_end - pos));
    } else {
      const std::string_view extension = text.substr(match_dot + 1, match_size);
      out += media_kind(extension);
      out += '.';
      out.append(extension);
      out.append(text.substr(match_dot + 1 + match_size, run_end - match_dot - 1 - match_size));
    }
    pos = run_end;
  }
  return out;
}

}  // namespace scrub_steps

std::vector<std::string> home_paths_from(std::optional<std::string_view> home,
                                         std::optional<std::string_view> user_profile) {
  std::vector<std::string> paths;
  auto add = [&paths](std::string spelling) {
    if (std::find(paths.begin(), paths.end(), spelling) == paths.end()) {
      paths.push_back(std::move(spelling));
    }
  };
  for (const auto& value : {home, user_profile}) {
    if (!value) continue;
    std::string_view folder = trim_white_space(*value);
    while (!folder.empty() && (folder.back() == '/' || folder.back() == '\\')) {
      folder.remove_suffix(1);
    }
    // Counted after the slashes are stripped, so "/" and "C:\" drop out here. Folding so short a
    // string would hit ordinary text.
    if (char_count(folder) <= 3) continue;
    std::string forward(folder);
    std::replace(forward.begin(), forward.end(), '\\', '/');
    std::string backward(folder);
    std::replace(backward.begin(), backward.end(), '/', '\\');
    add(std::string(folder));
    add(std::move(forward));
    add(std::move(backward));
  }
  // Longer spellings must be folded first: with "/home/an" ahead of "/home/anna", the longer
  // folder would come out as "~na".
  std::stable_sort(paths.begin(), paths.end(),
                   [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return paths;
}

std::string scrub(const std::vector<std::string>& home_paths, std::string_view text,
                  const std::vector<PrivateValue>& values) {
  std::string out(text);
  // Private values go before the home folders, because a value such as a folder inside the home
  // would no longer match once its beginning had become "~".
  for (const auto& [value, mark] : values) {
    if (value.size() >= 4) out = scrub_steps::fold_value(out, value, mark);
  }
  for (const auto& home : home_paths) out = scrub_steps::fold_value(out, home, "~");
  out = scrub_steps::fold_windows_users(out);
  out = scrub_steps::fold_user_folders(out);
  out = scrub_steps::fold_emails(out);
  out = scrub_steps::fold_path_tokens(out);
  return scrub_steps::fold_media_names(out);
}

// The result is a view into the caller's text and must not outlive it; the callers here copy it
// into a string within the same expression. Whole characters are counted, so none is split, and a
// shorter text comes back complete.
std::string_view cut_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t count = 0; count < n && pos < text.size(); ++count) next_char(text, pos);
  return text.substr(0, pos);
}

std::vector<std::string> scrub_lines(const std::vector<std::string>& lines,
                                     const std::vector<std::string>& home_paths, std::size_t n,
                                     const std::vector<PrivateValue>& values) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    if (out.size() >= n) break;
    const std::string_view trimmed = trim_white_space(line);
    // Blank lines are skipped before they count, so n is the number of lines kept. The cut follows
    // the scrub, since a path or address cut in two might no longer be recognised.
    if (trimmed.empty()) continue;
    out.emplace_back(cut_chars(scrub(home_paths, trimmed, values), 500));
  }
  return out;
}

}  // namespace dubdesk
