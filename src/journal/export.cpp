/*
 * Exports a capture as a WAV file the user picks. The title and head are checked before the dialog
 * opens, and the blocks are loaded only after a target is chosen. The joined audio goes through a
 * buffered sink into a temporary file in the target's folder, which replaces the target only once
 * it is complete, so a failed join leaves an existing file as it was.
 */
#include "journal/export.hpp"

#include <unistd.h>

#include <filesystem>
#include <utility>

#include "audio_file/wav24.hpp"
#include "core/commit.hpp"
#include "core/file_extension.hpp"
#include "core/files.hpp"
#include "core/last_error.hpp"
#include "core/utf8.hpp"
#include "journal/capture_reader.hpp"
#include "journal/capture_wav.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kExportBuffer = 8192;

// The WAV streamed into an open file through a write buffer of 8192 bytes.
class BufferedFileSink final : public WavSink {
 public:
  explicit BufferedFileSink(int fd) : fd_(fd) { buffer_.reserve(kExportBuffer); }

  Status write(std::string_view bytes) override {
    // Bytes that would overfill the buffer push out what it holds first: with 8000 buffered, 300
    // more cause a flush and then wait alone.
    if (buffer_.size() + bytes.size() > kExportBuffer) {
      if (auto flushed = flush(); !flushed) return flushed;
    }
    // A piece this large goes straight to the file. Order is kept, since anything buffered before
    // it was flushed just above.
    if (bytes.size() >= kExportBuffer) return put(bytes);
    buffer_ += bytes;
    return {};
  }

  Status rewrite_header(std::string_view header) override {
    // The first header may still be in the buffer, and flushing it later would put the old one
    // into the file after this rewrite. pwrite leaves the file offset alone, so later writes still
    // append.
    if (auto flushed = flush(); !flushed) return flushed;
    if (::pwrite(fd_, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) {
      return Unexpected(error_journal_io(last_error()));
    }
    return {};
  }

  // The buffered bytes that are not in the file yet.
  std::string_view rest() const { return buffer_; }

 private:
  Status flush() {
    auto put_bytes = put(buffer_);
    buffer_.clear();
    return put_bytes;
  }
  Status put(std::string_view bytes) {
    if (auto written = write_all_bytes(fd_, bytes); !written) {
      return Unexpected(error_journal_io(written.error()));
    }
    return {};
  }

  int fd_;
  std::string buffer_;
};

// Names the file the user chose, not the temporary one.
AppError write_failed(const fs::path& target, const std::error_code& failure) {
  return error_new(ErrorCode::FileWriteFailed)
      .with_string("file", file_name_text(target))
      .with_detail(failure);
}

}  // namespace

Result<std::optional<std::string>> journal_export(const Journal& journal, Dialogs& dialogs,
                                                  std::string_view capture, std::string title) {
  auto checked = check_dialog_title(std::move(title));
  if (!checked) return Unexpected(std::move(checked.error()));
  auto head = read_head(journal, capture);
  if (!head) return Unexpected(std::move(head.error()));

  DialogRequest request;
  request.title = std::move(*checked);
  request.filters = {FileFilter{"WAV", {"wav"}}};
  request.suggested_name =
      head->head.project + "-" + head->head.line + "-" + std::string(capture.substr(0, 8)) + ".wav";
  const auto chosen = dialogs.save_file(request);
  // Cancelling is a success with no path, and nothing has been written by then.
  if (!chosen) return std::optional<std::string>();
  auto target = save_target(*chosen, "wav");
  if (!target) return Unexpected(std::move(target.error()));

  auto loaded = load_capture(journal, capture);
  if (!loaded) return Unexpected(std::move(loaded.error()));

  // A bare name such as "take.wav" has no parent, so the current folder is used.
  const fs::path folder = target->has_parent_path() ? target->parent_path() : fs::path(".");
  auto temp = create_temp_file(folder, file_name_text(*target));
  if (!temp) return Unexpected(write_failed(*target, temp.error()));
  BufferedFileSink sink(temp->file.get());
  if (auto joined = assemble_capture_wav(*loaded, sink); !joined) {
    // The half-written temporary file is closed and removed before the error is passed on.
    temp->file.reset();
    ::unlink(temp->path.c_str());
    return Unexpected(std::move(joined.error()));
  }
  // The sink does not flush itself at the end, so the last bytes are handed over here; without
  // them the file would lack its tail.
  const std::string rest(sink.rest());
  auto written = finish_temp_file(std::move(*temp), rest);
  if (!written) return Unexpected(error_journal_io(written.error()));
  if (auto committed = commit_file(*written, *target, Commit::Replace); !committed) {
    return Unexpected(write_failed(*target, committed.error()));
  }
  return std::optional<std::string>(utf8_lossy(target->native()));
}

}  // namespace dubdesk
