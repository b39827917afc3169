/*
 * Carries a capture from its opening through its numbered blocks to its removal. A request is
 * first parsed into a BlockUpload, which journal_append checks against the head and the two-hour
 * limit before it writes the block file. The table of block sizes mirrors the folder: it is filled
 * by a scan when a capture has no entry, updated after a block is in place, and dropped on opening
 * and discarding.
 */
#include "journal/recording.hpp"

#include <limits>
#include <system_error>
#include <utility>

#include "audio_file/supported_rates.hpp"
#include "core/command/raw_body.hpp"
#include "core/commit.hpp"
#include "core/file_names.hpp"
#include "core/files.hpp"
#include "core/text_checks.hpp"
#include "core/time_stamp.hpp"
#include "journal/capture_reader.hpp"
#include "takes/line_lookup.hpp"
#include "takes/put_take.hpp"
#include "takes/take_meta_checks.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

// Takes one leading plus at most, so "+5" gives 5 while "++5", "+" and "-5" give none.
std::optional<std::uint64_t> decimal_number(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, so the value never wraps. With 1844674407370955161 read so far, a
    // next digit of 5 gives exactly the 64-bit maximum and passes, while 6 is refused.
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

// The block sizes of the capture, listed from its folder when the table has none.
Result<OpenCapture*> open_capture_entry(OpenCaptures& open, std::string_view capture,
                                        const fs::path& folder) {
  // The pointer leads into a map node, which stays put when other captures are added but dies when
  // this entry is erased, so the caller must hold the journal lock while using it.
  if (const auto entry = open.entries.find(capture); entry != open.entries.end()) {
    return &entry->second;
  }
  auto blocks = scan_blocks(folder);
  // A failed scan enters nothing in the table, so the next append scans again instead of trusting
  // a partial count.
  if (!blocks) return Unexpected(std::move(blocks.error()));
  OpenCapture counted;
  for (const BlockFile& block : *blocks) {
    counted.block_samples[block.seq] = block.count;
    counted.total_samples += block.count;
  }
  return &open.entries.emplace(std::string(capture), std::move(counted)).first->second;
}

}  // namespace

Result<std::uint64_t> header_number(const Invocation& call, std::string_view name) {
  auto text = request_header(call, name);
  if (!text) return Unexpected(std::move(text.error()));
  const auto value = decimal_number(*text);
  if (!value) return Unexpected(error_invalid(std::string(name) + ": not a number"));
  return *value;
}

Result<BlockUpload> read_block_upload(const Invocation& call) {
  BlockUpload block;
  auto capture = request_header(call, "x-capture");
  if (!capture) return Unexpected(std::move(capture.error()));
  block.capture = std::move(*capture);
  auto seq = header_number(call, "x-seq");
  if (!seq) return Unexpected(std::move(seq.error()));
  auto at = header_number(call, "x-at");
  if (!at) return Unexpected(std::move(at.error()));
  if (*seq > std::numeric_limits<std::uint32_t>::max()) {
    return Unexpected(error_invalid("x-seq: too large"));
  }
  auto body = require_wav_body(call);
  if (!body) return Unexpected(std::move(body.error()));
  block.seq = *seq;
  block.at = *at;
  // Only a view of the body, so the body must outlive the BlockUpload.
  block.samples = *body;
  return block;
}

Status journal_open(Journal& journal, Head meta) {
  auto folder = capture_dir(journal, meta.capture);
  if (!folder) return Unexpected(std::move(folder.error()));
  if (!is_project_id(meta.project) || !is_line_id(meta.line) || !is_supported_rate(meta.rate)) {
    return Unexpected(error_invalid("journal: bad project, line or rate"));
  }
  // The optional fields go through the same check as a take's metadata, before anything is created
  // on disk.
  TakeMeta checked;
  checked.text_key = meta.text_key;
  checked.rev = meta.rev;
  checked.variant = meta.variant;
  checked.film_start = meta.film_start;
  checked.clock = meta.clock;
  if (auto valid = validate_take_meta(checked, meta.line); !valid) return valid;
  // Overwrites whatever start time the caller sent.
  meta.started = utc_timestamp();
  // Makes the next append count the folder afresh, as it may already hold blocks from before.
  forget_open_capture(journal, meta.capture);
  if (const std::error_code made = create_folder_all(*folder)) {
    return Unexpected(error_journal_io(made));
  }
  // The capture's folder is a new entry of the root: flushed with it, it survives a stop
  // of the machine. Like the flush after a rename in write_file_atomic, it is not reported.
  (void)sync_folder(journal.root_folder);
  if (auto written = write_head(*folder / "head.json", meta); !written) return written;
  // Comes last, so an open that fails does not mark the capture and block its recovery.
  set_recording(journal, meta.capture, true);
  return {};
}

Status journal_append(Journal& journal, const BlockUpload& block) {
  auto head = read_head(journal, block.capture);
  if (!head) return Unexpected(std::move(head.error()));
  if (block.samples.empty() || block.samples.size() % 4 != 0 || block.seq > kLastBlockSeq) {
    return Unexpected(error_invalid("journal: bad block"));
  }
  const auto seq = static_cast<std::uint32_t>(block.seq);
  const fs::path& folder = head->folder;

  // Held until the function returns, so the limit check, the file write and the table update are
  // one step with respect to other appends.
  auto lock = lock_journal(journal);
  if (!lock) return Unexpected(std::move(lock.error()));
  OpenCaptures& open = **lock;
  auto entry = open_capture_entry(open, block.capture, folder);
  if (!entry) return Unexpected(std::move(entry.error()));
  OpenCapture& sizes = **entry;

  const std::uint64_t n = block.samples.size() / 4;
  const auto found = sizes.block_samples.find(seq);
  // The samples this block replaces, 0 for a new number. They are already part of the total, so
  // taking them off cannot go below zero.
  const std::uint64_t prev = found == sizes.block_samples.end() ? 0 : found->second;
  const std::uint64_t limit = capture_limit(head->head.rate);
  // The first test keeps at + n from wrapping in the second. The third bounds the stored sum: at a
  // rate of 48000 the limit is 345600000 samples, and a full capture can still have a block of
  // 4800 replaced by another of 4800, but takes no new one.
  if (block.at > std::numeric_limits<std::uint64_t>::max() - n || block.at + n > limit ||
      sizes.total_samples - prev + n > limit) {
    return Unexpected(error_new(ErrorCode::JournalTooLong));
  }

  std::string bytes;
  bytes.reserve(kBlockPositionBytes + block.samples.size());
  for (std::size_t i = 0; i < kBlockPositionBytes; ++i) {
    // Lowest byte first whatever the machine's byte order: position 4800 is written as C0 12 and
    // six zero bytes.
    bytes.push_back(static_cast<char>(block.at >> (8 * i)));
  }
  bytes += block.samples;
  auto temp = save_incoming(folder, bytes);
  if (!temp) return Unexpected(std::move(temp.error()));
  auto committed = commit_file(*temp, folder / block_file_name(seq), Commit::Replace);
  if (!committed) return Unexpected(error_journal_io(committed.error()));
  // The block file now stands under its name, whatever the flush gave.
  sizes.total_samples = sizes.total_samples - prev + n;
  sizes.block_samples[seq] = n;
  // Marks the capture here too, so one continued after a restart without a new journal_open is
  // also kept from recovery.
  open.recording.emplace(block.capture);
  // Reported only after the table is updated, so when the caller sends the block again it counts
  // as a replacement and not twice.
  if (committed->unsynced) return Unexpected(error_journal_io(committed->unsynced));
  return {};
}

Status discard_capture(Journal& journal, std::string_view capture) {
  auto folder = capture_dir(journal, capture);
  if (!folder) return Unexpected(std::move(folder.error()));
  // Forgotten before the removal, so if that stops halfway a later append counts the files that
  // are left.
  forget_open_capture(journal, capture);
  set_recording(journal, capture, false);
  std::error_code ec;
  fs::remove_all(*folder, ec);
  if (ec) return Unexpected(error_journal_io(ec));
  return {};
}

}  // namespace dubdesk
