/*
 * Takes the bytes of a model file into its partial file and gives the finished file its name.
 * ModelStream writes and digests each chunk, copy_model_stream feeds it from an open source, and
 * digest_file_into catches a digest up with bytes already on disk. The caller owns the digest and
 * the descriptors, and finish_model_file must get the digest that followed every byte of the
 * partial.
 */
#include "auto/model_stream.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "core/last_error.hpp"

namespace dubdesk {

std::filesystem::path partial_path(const std::filesystem::path& folder, const ModelFile& file) {
  return folder / (file.name + ".part");
}

SysResult<std::uint64_t> digest_file_into(int file, Sha256& digest) {
  char piece[8192];
  std::uint64_t total = 0;
  for (;;) {
    const ssize_t got = ::read(file, piece, sizeof piece);
    if (got < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(last_error());
    }
    if (got == 0) return total;
    digest.update(std::string_view(piece, static_cast<std::size_t>(got)));
    total += static_cast<std::uint64_t>(got);
  }
}

ModelStream::ModelStream(int partial, Sha256& digest, std::uint64_t limit, JobTicket ticket,
                         Progress progress)
    : partial_(partial),
      digest_(digest),
      limit_(limit),
      ticket_(std::move(ticket)),
      progress_(std::move(progress)) {}

Status ModelStream::take(std::string_view chunk) {
  if (auto live = check(); !live) return live;
  // The copied bytes never pass the limit, so the subtraction cannot wrap. With a limit of 100 and
  // 90 copied, a chunk of 11 is refused whole and one of 10 is taken.
  if (chunk.size() > limit_ - copied_) return Unexpected(error_new(ErrorCode::ModelsSize));
  if (auto written = write_all_bytes(partial_, chunk); !written) {
    return Unexpected(error_new(ErrorCode::ModelsWrite).with_detail(written.error()));
  }
  // Count and digest advance only after the whole chunk is written, so a failed write is in
  // neither.
  copied_ += chunk.size();
  digest_.update(chunk);
  if (progress_) progress_(chunk.size());
  return {};
}

Result<std::uint64_t> copy_model_stream(int source, ModelStream& into) {
  std::string buffer(kModelChunk, '\0');
  for (;;) {
    if (auto live = into.check(); !live) return Unexpected(std::move(live).error());
    const ssize_t got = ::read(source, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return Unexpected(error_new(ErrorCode::ModelsDownload).with_detail(last_error()));
    }
    if (got == 0) return into.copied();
    if (auto taken = into.take(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        !taken) {
      return Unexpected(std::move(taken).error());
    }
  }
}

Status finish_model_file(const std::filesystem::path& folder, const ModelFile& file,
                         const std::filesystem::path& partial, Sha256& digest) {
  struct stat info {};
  // A partial that cannot be examined counts as length 0.
  const std::uint64_t length =
      ::stat(partial.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
  if (length == file.size && digest_known(file) && digest.finish_hex() == file.sha256) {
    // Both names are in one folder, so the rename swaps the file in as one step and no reader sees
    // it half written.
    if (::rename(partial.c_str(), (folder / file.name).c_str()) != 0) {
      return Unexpected(error_new(ErrorCode::ModelsWrite).with_detail(last_error()));
    }
    return {};
  }
  ::unlink(partial.c_str());
  return Unexpected(error_new(ErrorCode::ModelsChecksum).with_string("model", file.name));
}

}  // namespace dubdesk
