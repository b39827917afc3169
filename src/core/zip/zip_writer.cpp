/*
 * Builds a ZIP archive in a descriptor the caller opened, with libzip calling back into two
 * sources: archive_call is the output file, file_call a member read from disk. The add methods
 * only queue members, and settle gives each its method, date and mode. The data moves in close,
 * when libzip writes through archive_call and pulls the members from memory or through file_call.
 * State holds what the callbacks touch and sits on the heap, so its addresses survive a move of
 * the ZipWriter.
 */
#include "core/zip/zip_writer.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <utility>

#include "core/files.hpp"

namespace dubdesk {

// The archive's own file: libzip writes it through these calls, in place. It is created
// empty, so reading it answers an empty archive.
struct ZipArchiveFile {
  // Borrowed: State::file owns the descriptor.
  int fd = -1;
  // A callback can only return -1; libzip then fetches the details from here with
  // ZIP_SOURCE_ERROR.
  zip_error_t error;
};

namespace {

constexpr std::size_t kCopyPiece = 8192;

bool is_ascii(std::string_view text) {
  // The cast matters where char is signed: a byte such as 0xC3 would be negative there and pass as
  // ASCII.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

zip_int64_t fail(zip_error_t& error, int zip_code, int system_code) {
  zip_error_set(&error, zip_code, system_code);
  return -1;
}

zip_int64_t archive_call(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto& file = *static_cast<ZipArchiveFile*>(user);
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      // Without the write commands in this answer libzip would open the archive read only.
      return ZIP_SOURCE_SUPPORTS_WRITABLE;
    case ZIP_SOURCE_STAT: {
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &file.error);
      if (stat == nullptr) return -1;
      zip_stat_init(stat);
      stat->size = 0;
      stat->valid = ZIP_STAT_SIZE;
      return sizeof(*stat);
    }
    case ZIP_SOURCE_OPEN:
    case ZIP_SOURCE_CLOSE:
    case ZIP_SOURCE_READ:
    case ZIP_SOURCE_SEEK:
    case ZIP_SOURCE_TELL:
    case ZIP_SOURCE_FREE:
      return 0;
    case ZIP_SOURCE_BEGIN_WRITE:
      // Both calls are needed: ftruncate leaves the offset where it was, and writing from there
      // would put a gap of zeros before the archive.
      if (::ftruncate(file.fd, 0) != 0 || ::lseek(file.fd, 0, SEEK_SET) != 0) {
        return fail(file.error, ZIP_ER_WRITE, errno);
      }
      return 0;
    case ZIP_SOURCE_WRITE: {
      // The answer is the full length or -1, never a partial count.
      auto written = write_all_bytes(file.fd, {static_cast<const char*>(data), length});
      if (!written) return fail(file.error, ZIP_ER_WRITE, written.error().value());
      return static_cast<zip_int64_t>(length);
    }
    case ZIP_SOURCE_SEEK_WRITE: {
      auto* seek = ZIP_SOURCE_GET_ARGS(zip_source_args_seek_t, data, length, &file.error);
      if (seek == nullptr) return -1;
      // libzip goes back to complete a member's header after its data, so the descriptor must be
      // seekable.
      if (::lseek(file.fd, seek->offset, seek->whence) < 0) {
        return fail(file.error, ZIP_ER_SEEK, errno);
      }
      return 0;
    }
    case ZIP_SOURCE_TELL_WRITE: {
      const off_t at = ::lseek(file.fd, 0, SEEK_CUR);
      return at < 0 ? fail(file.error, ZIP_ER_TELL, errno) : at;
    }
    case ZIP_SOURCE_COMMIT_WRITE:
      // Flushed before success is reported, so a failed flush makes zip_close fail too.
      if (::fsync(file.fd) != 0) return fail(file.error, ZIP_ER_WRITE, errno);
      return 0;
    case ZIP_SOURCE_ROLLBACK_WRITE:
      // Leaves an empty file instead of part of an archive.
      return ::ftruncate(file.fd, 0) != 0 ? fail(file.error, ZIP_ER_WRITE, errno) : 0;
    case ZIP_SOURCE_REMOVE:
      return 0;  // the file is its owner's to remove
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&file.error, data, length);
    default:
      return fail(file.error, ZIP_ER_OPNOTSUPP, 0);
  }
}

}  // namespace

struct ZipWriter::State {
  UniqueFd file;
  ZipArchiveFile sink;
  zip_t* archive = nullptr;
  // A deque, because libzip holds pointers into these strings until close: appending to it never
  // moves the elements, while a growing vector would move short strings and their characters with
  // them.
  std::deque<std::string> bytes;  // the byte members' contents, read at close
  std::optional<ZipSourceFault> fault;
  ~State() {
    // This body runs before the members are destroyed, so the callbacks that libzip makes while
    // discarding still find the sink, the strings and the fault in place.
    if (archive != nullptr) zip_discard(archive);
    zip_error_fini(&sink.error);
  }
};

namespace {

// A file member's content, opened and read only while the archive is written.
struct FileSource {
  // Points into State, which outlives the source.
  std::optional<ZipSourceFault>* fault;
  std::filesystem::path path;
  std::string member;
  dev_t device;
  ino_t inode;
  std::uint64_t size;
  ZipMemberHook on_open;
  UniqueFd fd;
  std::uint64_t left = 0;
  zip_error_t error;

  zip_int64_t refuse(int zip_code, std::string detail, bool reading = false) {
    // The first fault is kept, as later ones may only follow from it. The path and text travel
    // this way because libzip's error carries nothing but codes.
    if (!*fault) *fault = ZipSourceFault{path, member, std::move(detail), reading};
    return fail(error, zip_code, 0);
  }

  zip_int64_t open() {
    // Runs before the file is opened, so whatever it does to the path still meets the checks
    // below.
    if (on_open) on_open();
    auto opened = open_regular_file(path);
    if (!opened) return refuse(ZIP_ER_OPEN, error_detail(opened.error()));
    if (!*opened) {
      return refuse(ZIP_ER_OPEN, std::make_error_code(std::errc::no_such_file_or_directory).message());
    }
    struct stat status {};
    if (::fstat((*opened)->get(), &status) != 0) return refuse(ZIP_ER_OPEN, "the file cannot be read");
    // Checked on the open descriptor and not on the path, so the file compared is the file read.
    // An inode number is unique only within its device, hence both.
    if (status.st_dev != device || status.st_ino != inode) {
      return refuse(ZIP_ER_OPEN, "the file was replaced while it was packed");
    }
    fd = std::move(**opened);
    left = size;
    return 0;
  }

  zip_int64_t read(void* data, zip_uint64_t length) {
    // Never asks beyond the declared size, so a file that has grown is cut there. With a size of
    // 10000, large requests and full reads, the pieces are 8192, 1808 and then 0, which ends the
    // member.
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>({length, left, kCopyPiece}));
    if (want == 0) return 0;
    ssize_t got = 0;
    do {
      got = ::read(fd.get(), data, want);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return refuse(ZIP_ER_READ, std::error_code(errno, std::generic_category()).message(), true);
    // The file ended while bytes were still due. This counts as a failed check, so `reading` stays
    // false.
    if (got == 0) return refuse(ZIP_ER_OPEN, "the file became shorter while it was packed");
    left -= static_cast<std::uint64_t>(got);
    return got;
  }
};

zip_int64_t file_call(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
  auto* source = static_cast<FileSource*>(user);
  switch (command) {
    case ZIP_SOURCE_SUPPORTS:
      // No seek is offered: the content is read from front to back. The -1 ends the argument list.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_SUPPORTS, -1);
    case ZIP_SOURCE_STAT: {
      auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source->error);
      if (stat == nullptr) return -1;
      zip_stat_init(stat);
      // The size is promised before the file is opened; open and read hold the file to it.
      stat->size = source->size;
      stat->valid = ZIP_STAT_SIZE;
      return sizeof(*stat);
    }
    case ZIP_SOURCE_OPEN:
      return source->open();
    case ZIP_SOURCE_READ:
      return source->read(data, length);
    case ZIP_SOURCE_CLOSE:
      // Keeps the descriptor open only while its own member is copied.
      source->fd.reset();
      return 0;
    case ZIP_SOURCE_ERROR:
      return zip_error_to_data(&source->error, data, length);
    case ZIP_SOURCE_FREE:
      zip_error_fini(&source->error);
      // The last command a source gets. From zip_source_function's success on, this is the one
      // place that deletes the FileSource.
      delete source;
      return 0;
    default:
      return fail(source->error, ZIP_ER_OPNOTSUPP, 0);
  }
}

ZipFault archive_fault(zip_t* archive) { return ZipFault{zip_strerror(archive)}; }

}  // namespace

ZipWriter::ZipWriter(std::unique_ptr<State> state) : state_(std::move(state)) {}
// The defaulted members stand here because deleting a State needs its full definition, which the
// header lacks.
ZipWriter::ZipWriter(ZipWriter&&) noexcept = default;
ZipWriter& ZipWriter::operator=(ZipWriter&&) noexcept = default;
ZipWriter::~ZipWriter() = default;

ZipResult<ZipWriter> ZipWriter::create(UniqueFd file) {
  auto state = std::make_unique<State>();
  state->file = std::move(file);
  state->sink.fd = state->file.get();
  zip_error_init(&state->sink.error);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(archive_call, &state->sink, &error);
  if (source == nullptr) {
    ZipFault fault{zip_error_strerror(&error)};
    zip_error_fini(&error);
    return tl::unexpected(std::move(fault));
  }
  // The flags start an empty archive whatever the source holds.
  state->archive = zip_open_from_source(source, ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (state->archive == nullptr) {
    zip_source_free(source);
    ZipFault fault{zip_error_strerror(&error)};
    zip_error_fini(&error);
    return tl::unexpected(std::move(fault));
  }
  zip_error_fini(&error);
  return ZipWriter(std::move(state));
}

// The common end of both add methods. They pass on a failed index as it is, and it becomes a fault
// here with the archive's error text.
ZipResult<void> ZipWriter::settle(std::int64_t index, bool deflate) {
  zip_t* archive = state_->archive;
  if (index < 0) return tl::unexpected(archive_fault(archive));
  const auto at = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(archive, at, deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE,
                               deflate ? 6 : 0) != 0 ||
      zip_file_set_dostime(archive, at, kZipDosTime, kZipDosDate, 0) != 0 ||
      zip_file_set_external_attributes(archive, at, 0, ZIP_OPSYS_UNIX, kZipFileAttributes) != 0) {
    return tl::unexpected(archive_fault(archive));
  }
  return {};
}

namespace {

zip_flags_t name_flags(std::string_view name) {
  return is_ascii(name) ? ZIP_FL_ENC_GUESS : ZIP_FL_ENC_UTF_8;
}

}  // namespace

ZipResult<void> ZipWriter::add_bytes(std::string_view name, std::string bytes) {
  zip_t* archive = state_->archive;
  // Moved into State first, since libzip keeps only the pointer and reads the bytes during close.
  const std::string& kept = state_->bytes.emplace_back(std::move(bytes));
  zip_source_t* source = zip_source_buffer(archive, kept.data(), kept.size(), 0);
  if (source == nullptr) return tl::unexpected(archive_fault(archive));
  // The temporary string supplies the terminating zero that a string_view need not have.
  const zip_int64_t index = zip_file_add(archive, std::string(name).c_str(), source, name_flags(name));
  if (index < 0) zip_source_free(source);
  return settle(index, true);
}

ZipResult<void> ZipWriter::add_file(std::string_view name, const std::filesystem::path& path,
                                    dev_t device, ino_t inode, std::uint64_t size,
                                    ZipMemberHook on_open) {
  zip_t* archive = state_->archive;
  auto* file = new FileSource{&state_->fault, path, std::string(name), device, inode, size,
                              std::move(on_open), UniqueFd(), 0, {}};
  zip_error_init(&file->error);
  zip_source_t* source = zip_source_function(archive, file_call, file);
  // No source took the FileSource over, so it is deleted by hand. Further down, zip_source_free
  // does that through ZIP_SOURCE_FREE, and a delete there would be a second one.
  if (source == nullptr) {
    zip_error_fini(&file->error);
    delete file;
    return tl::unexpected(archive_fault(archive));
  }
  const zip_int64_t index = zip_file_add(archive, std::string(name).c_str(), source, name_flags(name));
  if (index < 0) zip_source_free(source);
  return settle(index, false);
}

ZipResult<void> ZipWriter::close() {
  // Taken out of State so that its destructor does not discard the archive again. No member can be
  // added after this.
  zip_t* archive = std::exchange(state_->archive, nullptr);
  // libzip would treat an archive without members as a file to remove and report success, so this
  // case is refused first.
  if (zip_get_num_entries(archive, 0) <= 0) {
    zip_discard(archive);
    return tl::unexpected(ZipFault{"an archive needs a member"});
  }
  if (zip_close(archive) != 0) {
    // A failed zip_close leaves the archive allocated. Its text is copied before the discard frees
    // it.
    ZipFault fault = archive_fault(archive);
    zip_discard(archive);
    return tl::unexpected(std::move(fault));
  }
  return {};
}

const std::optional<ZipSourceFault>& ZipWriter::source_fault() const { return state_->fault; }

}  // namespace dubdesk
