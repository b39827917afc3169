#pragma once
// What was heard in one take, and its file in the project's "proof" folder: one JSON object
// per take, replaced whole, never deleted.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "infer/whisper_words.hpp"

namespace dubdesk {

struct Proof {
  std::string digest;    // SHA-1 of the take file's bytes that were heard
  std::string model;     // "turbo" or "large"
  std::string language;  // the last recognised stretch's, else the one asked for
  std::vector<Word> words;
  bool operator==(const Proof&) const = default;
};

// The project's "proof" folder joined with the take name, every ".wav" in it made ".json".
std::filesystem::path proof_json_path(const std::filesystem::path& project, std::string_view take);

// The take name of a proof file's name: every ".json" made ".wav".
std::string proof_take_name(std::string_view proof_file);

// The proof as an object with its keys in field order. A word's "p" is written as the
// shortest decimal of the 32-bit float, held to 0..1 with NaN as 0, so that every proof
// written reads back.
Json proof_json(const Proof& proof);

// The pretty layout with a final line feed, by write_file_atomic.
Status write_proof(const std::filesystem::path& path, const Proof& proof);

// None when the file does not exist; "file.unreadable", or "file.corrupt" ("file",
// "detail") for an empty file or one that is not a proof. Unknown keys are passed over; a
// key twice or a missing key is refused; a record may be the array of its four values.
Result<std::optional<Proof>> read_proof(const std::filesystem::path& path);

}  // namespace dubdesk
