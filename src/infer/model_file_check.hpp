#pragma once
// The recogniser's model files (recognition and voice activity) checked before the library
// reads them: the library takes every size and count in a file's header on trust and
// allocates from it (a mel-filter count of 2^30 in a file of 1 MiB takes gigabytes). Each
// size and count is checked against the format's limits and the bytes the file has left,
// and the weights the header implies must be in the file, so that what the library then
// allocates is bounded by a small multiple of the file's length. Only headers are read.
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <string>

namespace dubdesk {

// The first fault of a recognition model of `length` bytes read from `in`; none when every
// size holds.
std::optional<std::string> recognizer_file_fault(std::istream& in, std::uint64_t length);

// The same for a voice-activity model.
std::optional<std::string> detector_file_fault(std::istream& in, std::uint64_t length);

// The checks above on the file at the path (which fault when it cannot be read).
std::optional<std::string> recognizer_file_fault(const std::filesystem::path& path);
std::optional<std::string> detector_file_fault(const std::filesystem::path& path);

}  // namespace dubdesk
