#pragma once
// A document's ZIP container (DOCX, XLSX, ODS) read from bytes in memory. Every member read
// is bounded, and so is the sum of all bytes inflated from one archive, so a small archive
// cannot make us inflate gigabytes (however many members or repeated reads it asks for).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/zip/zip_archive.hpp"

namespace dubdesk {

// "scriptImport.corrupt" with the reader's text as "detail".
AppError corrupt_document(std::string_view detail);

// Receives a member's inflated bytes in order, chunk by chunk.
using ZipSink = std::function<Status(std::string_view chunk)>;

// Inflated bytes one archive may deliver over all reads.
inline constexpr std::uint64_t kZipInflateBudget = 256ull << 20;

class DocumentZip {
 public:
  // The archive in `bytes` (kept by reference: they must outlive the package), or none when
  // they are not a ZIP archive at all; a damaged one gives "scriptImport.corrupt".
  static Result<std::optional<DocumentZip>> open(std::string_view bytes);

  // Index of the member with exactly this name.
  std::optional<std::uint64_t> find(std::string_view name) const { return archive_.find(name); }

  // Streams at most `limit` inflated bytes of the member into `sink`. Gives true when the
  // whole member was delivered, false when it holds more than `limit` bytes (the rest is
  // never inflated). Read failures (a bad checksum included) and an exhausted archive
  // budget give "scriptImport.corrupt".
  Result<bool> stream(std::uint64_t index, std::uint64_t limit, const ZipSink& sink) const;

 private:
  explicit DocumentZip(ZipArchive archive) : archive_(std::move(archive)) {}
  ZipArchive archive_;
  mutable std::uint64_t inflated_ = 0;  // over every read of this archive
};

}  // namespace dubdesk
