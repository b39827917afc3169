#pragma once
// Reading a capture back from its journal folder: the checked head, the block files, and
// the capture as blocks ordered on its timeline with a known length. Nothing here writes
// to the journal or takes its lock; files are seen as they are when they are read.
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "journal/head.hpp"
#include "journal/journal.hpp"

namespace dubdesk {

struct BlockFile {
  std::filesystem::path path;
  std::uint64_t at = 0;     // position of the first sample; 0 until load_capture reads it
  std::uint64_t count = 0;  // (size - 8) / 4 when the folder was listed
  std::uint32_t seq = 0;
  bool operator==(const BlockFile&) const = default;
};

struct JournalCapture {
  Head head;
  std::vector<BlockFile> blocks;  // within the two-hour bound, by position, then by seq
  std::uint64_t length = 0;       // the largest block end
};

struct CaptureHead {
  std::filesystem::path folder;
  Head head;
};

// The capture's folder and its head.json, whose "capture" must be the id and "rate" one
// of the supported rates. "request.invalid" "bad capture id"; "journal.missing" when there
// is no head.json; "file.unreadable" or "file.corrupt" ("file", "detail"); "journal.corrupt".
Result<CaptureHead> read_head(const Journal& journal, std::string_view capture);

// The block files of the folder in listing order, each with at = 0: names of seven ASCII
// digits and ".blk", of more than 11 bytes. "journal.io" when the folder cannot be listed.
Result<std::vector<BlockFile>> scan_blocks(const std::filesystem::path& folder);

// The head, the blocks with their positions, past the bound dropped, ordered, and the
// length. "journal.io" when a block's position cannot be read; "journal.empty" when no
// block is left.
Result<JournalCapture> load_capture(const Journal& journal, std::string_view capture);

}  // namespace dubdesk
