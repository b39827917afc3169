#pragma once
// The record of a project's separated stems, "stems/original.json": what they were made
// from and by which model.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/error.hpp"

namespace dubdesk {

struct StemsRecord {
  std::uint32_t v = 0;
  std::string source;  // the bed source key the stems were made from
  std::string model;   // the SHA-256 text of the model that made them
  std::uint64_t length = 0;  // samples at 48 kHz
  bool operator==(const StemsRecord&) const = default;
};

// The record in the file: an object with "v", "source", "model" and "length" in any order
// (other keys ignored; a key given twice or one missing refused), or the array of the four
// in that order. None when the file does not exist; "file.unreadable" for another read
// failure, "file.corrupt" for anything else, both with "file" (the name) and "detail".
Result<std::optional<StemsRecord>> load_stems_record(const std::filesystem::path& file);

// The project's stems record, none when it is absent or cannot be read.
std::optional<StemsRecord> read_stems_record(const std::filesystem::path& project);

// Replaces the file with the record: {"v", "source", "model", "length"} in that order, one
// member a line indented by two spaces, a final line feed. "internal" for a text that is not
// UTF-8; the errors of write_file_atomic.
Status write_separation_record(const std::filesystem::path& file, const StemsRecord& record);

}  // namespace dubdesk
