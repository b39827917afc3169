#pragma once
// The steps every model file takes on its way into a models folder, whether it comes from a
// download, a move or an import: its bytes go into the partial file "<name>.part" while a
// running SHA-256 digest follows them, and only a file of the catalogue's exact length and
// digest takes its name.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "auto/catalogue.hpp"
#include "core/digest.hpp"
#include "core/error.hpp"
#include "core/files.hpp"
#include "core/job/job_ticket.hpp"

namespace dubdesk {

inline constexpr std::size_t kModelChunk = 65536;

// The partial file of a model file: its name followed by ".part", in the same folder.
std::filesystem::path partial_path(const std::filesystem::path& folder, const ModelFile& file);

// Reads the open file to its end in pieces of 8 KiB, feeding each to the digest (an
// interrupted read is retried); the bytes read, or the first other read error.
SysResult<std::uint64_t> digest_file_into(int file, Sha256& digest);

// Bytes arriving for the partial file, chunk by chunk (copy_model_stream): each is tested
// against the job's ticket and the byte limit, then written, digested and counted.
class ModelStream {
 public:
  using Progress = std::function<void(std::uint64_t bytes)>;
  ModelStream(int partial, Sha256& digest, std::uint64_t limit, JobTicket ticket, Progress progress);

  // "cancelled" once the ticket is stale; "models.size" when the chunk would take the bytes
  // past the limit (it is not written); "models.write" ("detail") when writing fails.
  Status take(std::string_view chunk);
  // "cancelled" once the ticket is stale.
  Status check() const { return ticket_.check(); }
  std::uint64_t copied() const { return copied_; }

 private:
  int partial_;
  Sha256& digest_;
  std::uint64_t limit_;
  JobTicket ticket_;
  Progress progress_;
  std::uint64_t copied_ = 0;
};

// Copies an open source file into the stream through one 64 KiB buffer, the ticket tested
// before every read; the bytes copied. A read failure is "models.download" ("detail").
Result<std::uint64_t> copy_model_stream(int source, ModelStream& into);

// A partial of the catalogue's length whose digest is the catalogue's takes the file's name,
// replacing a file of that name ("models.write" "detail" when the rename fails, the partial
// left where it is). Any other partial is deleted and the answer is "models.checksum"
// ("model"): the length is compared first, so the digest of a short or long file is never
// finished, and a file whose digest is not published is never taken as verified.
Status finish_model_file(const std::filesystem::path& folder, const ModelFile& file,
                         const std::filesystem::path& partial, Sha256& digest);

}  // namespace dubdesk
