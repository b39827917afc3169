#pragma once
// The capture journals: under the journal root one folder per capture, named by its id and
// holding head.json and one block file per sequence number ("0000042.blk": the block's
// position as 8 little-endian bytes, then its 32-bit float samples). The managed state
// keeps, per capture, the sizes of its block files on disk so that the two-hour bound is a
// table look-up, and which captures this process is recording.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "core/error.hpp"
#include "core/guarded.hpp"

namespace dubdesk {

// The block sizes of one capture as last written or found on disk; rebuilt from the
// folder whenever it is missing, so it stays right after a restart.
struct OpenCapture {
  std::map<std::uint32_t, std::uint64_t> block_samples;  // sequence number -> samples
  std::uint64_t total_samples = 0;
};

struct OpenCaptures {
  std::map<std::string, OpenCapture, std::less<>> entries;
  // Captures opened or appended to by this process and not discarded since: their
  // recording may still go on, so they are not recovered.
  std::set<std::string, std::less<>> recording;
};

struct Journal {
  explicit Journal(std::filesystem::path root_folder) : root_folder(std::move(root_folder)) {}
  Journal(const Journal&) = delete;
  Journal& operator=(const Journal&) = delete;

  const std::filesystem::path root_folder;  // created when the first capture is opened
  Guarded<OpenCaptures> open_captures;      // the journal lock
};

// A block file starts with the block's position: 8 bytes, little-endian.
inline constexpr std::size_t kBlockPositionBytes = 8;

// The highest sequence number a block file name holds.
inline constexpr std::uint64_t kLastBlockSeq = 9'999'999;

// The most samples a capture holds at the rate: two hours.
constexpr std::uint64_t capture_limit(std::uint32_t rate) { return std::uint64_t{rate} * 7200; }

// The root joined with the id when it is a lower-case UUID, else "request.invalid"
// "bad capture id". Touches no file.
Result<std::filesystem::path> capture_dir(const Journal& journal, std::string_view capture);

// "journal.io" with the system's text.
AppError error_journal_io(const std::error_code& failure);

// The journal lock, or "internal" "poisoned journal lock".
Result<Guarded<OpenCaptures>::Lock> lock_journal(Journal& journal);

// Drops the capture's block sizes; a poisoned lock drops nothing, silently.
void forget_open_capture(Journal& journal, std::string_view capture);

// Marks the capture as recorded by this process, or no longer; a poisoned lock changes
// nothing, silently.
void set_recording(Journal& journal, std::string_view capture, bool recording);

// The block file name of the sequence number: seven zero-padded digits and ".blk".
std::string block_file_name(std::uint32_t seq);

}  // namespace dubdesk
