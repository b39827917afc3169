#pragma once
// Keeping a capture's journal while it is recorded: opening it with its head, storing each
// numbered block as it arrives, and discarding the journal once it is not needed.
#include <cstdint>
#include <string>
#include <string_view>

#include "core/command/invocation.hpp"
#include "core/error.hpp"
#include "journal/head.hpp"
#include "journal/journal.hpp"

namespace dubdesk {

// One block as a raw-body request brings it.
struct BlockUpload {
  std::string capture;       // "x-capture"
  std::uint64_t seq = 0;     // "x-seq"
  std::uint64_t at = 0;      // "x-at": the position of its first sample
  std::string_view samples;  // the body: 32-bit little-endian floats
};

// The header as a decimal number: an optional "+", then digits, within 64 bits; otherwise
// "request.invalid" "<name>: not a number". A missing or bad header text gives the errors
// of request_header.
Result<std::uint64_t> header_number(const Invocation& call, std::string_view name);

// The request's headers and body, checked in this order: "x-capture", "x-seq", "x-at",
// seq within 32 bits ("x-seq: too large"), a raw body ("expected a WAV body").
Result<BlockUpload> read_block_upload(const Invocation& call);

// Checks the ids, the rate, the text key and revision and the film start, creates the capture's folder
// (keeping block files already there) and writes head.json with the time of now as
// "started". The capture counts as being recorded from then on.
Status journal_open(Journal& journal, Head meta);

// Stores the block as the file of its sequence number, replacing an earlier block of that
// number: written to a temporary file, flushed, renamed into place and the folder flushed,
// so an acknowledged block is whole on disk. "journal: bad block" for an empty body, one
// that is not whole samples or a number past 9999999; "journal.tooLong" past two hours;
// "take.notSaved" when the temporary file cannot be written, "journal.io" when the folder
// cannot be listed, the rename fails or the folder cannot be flushed; and the errors of
// read_head. A failed append leaves the earlier blocks as they were.
Status journal_append(Journal& journal, const BlockUpload& block);

// Removes the capture's folder with everything in it (a missing folder is no error) and
// forgets it; "journal.io" when it cannot be removed.
Status discard_capture(Journal& journal, std::string_view capture);

}  // namespace dubdesk
