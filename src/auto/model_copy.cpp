/*
 * Copies one model file into a folder under a partial name, hashing the bytes on the way, and
 * hands it to finish_model_file for its real name. The partial is created before the source is
 * opened, so the failure path after the copy has to remove it even when the source was never
 * readable.
 */
#include "auto/model_copy.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <utility>

#include "core/last_error.hpp"
#include "core/unique_fd.hpp"

namespace dubdesk {
namespace {

AppError unreadable(const ModelFile& file, const std::error_code& failure) {
  return error_new(ErrorCode::FileUnreadable).with_string("file", file.name).with_detail(failure);
}

// The source opened for reading; without waiting on a FIFO, which is refused.
Result<UniqueFd> open_source(const ModelFile& file, const std::filesystem::path& source) {
  UniqueFd opened(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!opened) return Unexpected(unreadable(file, last_error()));
  struct stat info {};
  // Asks the open descriptor rather than the path, so the answer is about the very file that will
  // be read.
  if (::fstat(opened.get(), &info) != 0) return Unexpected(unreadable(file, last_error()));
  if (!S_ISREG(info.st_mode)) {
    return Unexpected(error_new(ErrorCode::FileUnreadable)
                          .with_string("file", file.name)
                          .with_detail("not a regular file"));
  }
  // Non-blocking mode was wanted only for the open. It is removed while the other flags are kept,
  // so that reads wait for data as usual.
  const int flags = ::fcntl(opened.get(), F_GETFL);
  if (flags < 0 || ::fcntl(opened.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return Unexpected(unreadable(file, last_error()));
  }
  return opened;
}

}  // namespace

Status copy_model_file(const std::filesystem::path& destination, const ModelFile& file,
                       const std::filesystem::path& source, const JobTicket& ticket,
                       const ModelStream::Progress& progress) {
  const std::filesystem::path partial = partial_path(destination, file);
  UniqueFd written(::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!written) return Unexpected(error_new(ErrorCode::ModelsWrite).with_detail(last_error()));
  Sha256 digest;
  // Run on the spot as a lambda, so that each failure inside it returns to the single clean-up
  // below.
  const auto copied = [&]() -> Status {
    auto from = open_source(file, source);
    if (!from) return Unexpected(std::move(from).error());
    ModelStream stream(written.get(), digest, file.size, ticket, progress);
    if (auto done = copy_model_stream(from->get(), stream); !done) {
      return Unexpected(std::move(done).error());
    }
    // The old copy of a move is deleted once the move is done: this one must be on disk.
    if (::fsync(written.get()) != 0 || written.close() != 0) {
      return Unexpected(error_new(ErrorCode::ModelsWrite).with_detail(last_error()));
    }
    return {};
  }();
  if (!copied) {
    written.reset();
    ::unlink(partial.c_str());
    return copied;
  }
  // Outside the clean-up above: from here on finish_model_file decides what happens to the
  // partial, with the digest the stream has filled.
  return finish_model_file(destination, file, partial, digest);
}

}  // namespace dubdesk
