#pragma once
// Redaction of every free text that leaves the machine: the home folder, e-mail addresses,
// folder and file names inside paths and the names of media files. Each step is a single
// forward scan, so the time is linear in the text whatever it holds.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dubdesk {

// The home folder in its spellings, longest first, from the values of HOME and USERPROFILE
// (either may be absent).
std::vector<std::string> home_paths_from(std::optional<std::string_view> home,
                                         std::optional<std::string_view> user_profile);

// A value of this run that leaves in no text whatever surrounds it (the media server's
// secret, the library folder): each occurrence, letters folded, becomes the mark. A value
// under 4 bytes is passed over, since it would take ordinary text with it.
struct PrivateValue {
  std::string value;
  std::string mark;
};

// The private values first, then the home folder and the shapes of paths and addresses.
std::string scrub(const std::vector<std::string>& home_paths, std::string_view text,
                  const std::vector<PrivateValue>& values = {});

// The first n non-empty lines, each trimmed, scrubbed and cut to 500 characters.
std::vector<std::string> scrub_lines(const std::vector<std::string>& lines,
                                     const std::vector<std::string>& home_paths, std::size_t n,
                                     const std::vector<PrivateValue>& values = {});

// The first n characters (Unicode scalar values) of the text.
std::string_view cut_chars(std::string_view text, std::size_t n);

// "<audio>", "<video>" or "<file>" for a file extension (any case).
std::string media_kind(std::string_view extension);

// The extension of a file name without its trailing punctuation and ":line" end: the text
// after the last dot, 1 to 5 ASCII letters or digits, the dot not first.
std::optional<std::string_view> name_extension(std::string_view word);

// One path token as it is sent: each folder and file name replaced by what it stands for.
std::string shorten_path(std::string_view token);

}  // namespace dubdesk
