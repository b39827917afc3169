/*
 * Holds what the other journal operations share: turning a capture id into its folder and a
 * sequence number into its file name, and reaching the two in-memory tables. lock_journal hands
 * the lock to its caller, while the table updates take and release it within the call.
 */
#include "journal/journal.hpp"

#include <cstdio>

#include "core/text_checks.hpp"

namespace dubdesk {

Result<std::filesystem::path> capture_dir(const Journal& journal, std::string_view capture) {
  // Checked before the join, so text with separators or dots never becomes part of a path that
  // discard_capture removes recursively.
  if (!is_uuid(capture)) return Unexpected(error_invalid("bad capture id"));
  return journal.root_folder / capture;
}

AppError error_journal_io(const std::error_code& failure) {
  return error_new(ErrorCode::JournalIo).with_detail(failure);
}

Result<Guarded<OpenCaptures>::Lock> lock_journal(Journal& journal) {
  auto lock = journal.open_captures.lock();
  if (!lock) return Unexpected(error_internal("poisoned journal lock"));
  return lock;
}

void forget_open_capture(Journal& journal, std::string_view capture) {
  auto lock = journal.open_captures.lock();
  if (!lock) return;
  if (const auto entry = (*lock)->entries.find(capture); entry != (*lock)->entries.end()) {
    (*lock)->entries.erase(entry);
  }
}

void set_recording(Journal& journal, std::string_view capture, bool recording) {
  auto lock = journal.open_captures.lock();
  if (!lock) return;
  auto& captures = (*lock)->recording;
  if (recording) {
    captures.emplace(capture);
  } else if (const auto entry = captures.find(capture); entry != captures.end()) {
    captures.erase(entry);
  }
}

std::string block_file_name(std::uint32_t seq) {
  char name[16];
  // Even a ten-digit number fits: 10 digits, 4 for the suffix and the terminator make 15 of the 16
  // bytes.
  std::snprintf(name, sizeof name, "%07u.blk", seq);
  return name;
}

}  // namespace dubdesk
