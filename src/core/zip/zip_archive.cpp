/*
 * Opens a ZIP archive through libzip and answers questions about its members. Both ways in build a
 * libzip source, pass it to open_source and end in indexed, which walks the directory once so that
 * a lookup by name needs no scan. Ownership moves down a chain of descriptor, stream, source and
 * archive, and a step that fails releases what the step before it made. The index that find gives
 * is the one that entry and open_member take.
 */
#include "core/zip/zip_archive.hpp"

#include <sys/stat.h>
#include <zip.h>

#include <cstdio>
#include <utility>

namespace dubdesk {
namespace {

// Copies the text out before zip_error_fini, because the string belongs to the error object. The
// error is finished here, so a caller must not use it again.
ZipFault fault_of(zip_error_t& error) {
  ZipFault fault{zip_error_strerror(&error), zip_error_code_zip(&error) == ZIP_ER_NOZIP};
  zip_error_fini(&error);
  return fault;
}

// The archive over the source; the source is freed when the archive cannot be opened.
ZipResult<zip_t*> open_source(zip_source_t* source) {
  zip_error_t error;
  zip_error_init(&error);
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    // libzip takes the source over only when the open succeeds. After a failure it is still ours,
    // and freeing it also closes a stream beneath it.
    zip_source_free(source);
    return tl::unexpected(fault_of(error));
  }
  zip_error_fini(&error);
  return archive;
}

}  // namespace

void ZipMemberStream::Close::operator()(zip_file* file) const { zip_fclose(file); }

ZipResult<std::size_t> ZipMemberStream::read(std::span<char> into) {
  // A count below into.size() is no sign of the end; only 0 is.
  const zip_int64_t got = zip_fread(file_.get(), into.data(), into.size());
  if (got < 0) return tl::unexpected(ZipFault{zip_file_strerror(file_.get())});
  return static_cast<std::size_t>(got);
}

// Discarding writes nothing back and frees the source along with the archive.
void ZipArchive::Close::operator()(zip* archive) const { zip_discard(archive); }

ZipResult<ZipArchive> ZipArchive::open_file(UniqueFd file) {
  // fdopen keeps the descriptor as it is (close-on-exec included); from here on the
  // stream, and then the source, own it.
  FILE* stream = fdopen(file.get(), "rb");
  if (stream == nullptr) return tl::unexpected(ZipFault{"the file cannot be read as a stream"});
  // Released only once fdopen has succeeded: earlier, a failure would leak the descriptor; without
  // it, two owners would close the same one.
  file.release();
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_filep_create(stream, 0, -1, &error);
  if (source == nullptr) {
    std::fclose(stream);
    return tl::unexpected(fault_of(error));
  }
  zip_error_fini(&error);
  auto archive = open_source(source);
  if (!archive) return tl::unexpected(std::move(archive).error());
  return indexed(*archive);
}

ZipResult<ZipArchive> ZipArchive::open_bytes(std::string_view bytes) {
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer, which stays the caller's.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) return tl::unexpected(fault_of(error));
  zip_error_fini(&error);
  auto archive = open_source(source);
  if (!archive) return tl::unexpected(std::move(archive).error());
  return indexed(*archive);
}

ZipResult<ZipArchive> ZipArchive::indexed(zip* handle) {
  // Wrapped before anything can fail, so that the early returns below discard the handle.
  ZipArchive archive(handle);
  const zip_int64_t count = zip_get_num_entries(handle, 0);
  if (count < 0) return tl::unexpected(ZipFault{zip_strerror(handle)});
  archive.count_ = static_cast<std::uint64_t>(count);
  for (std::uint64_t index = 0; index < archive.count_; ++index) {
    const char* name = zip_get_name(handle, index, ZIP_FL_ENC_RAW);
    if (name == nullptr) return tl::unexpected(ZipFault{zip_strerror(handle)});
    // emplace keeps an entry that is already there, so the first index wins: for the names a, b, a
    // the map holds a=0 and b=1, and index 2 sets repeated_.
    if (!archive.names_.emplace(name, index).second) archive.repeated_ = true;
  }
  return archive;
}

std::optional<std::uint64_t> ZipArchive::find(std::string_view name) const {
  const auto it = names_.find(std::string(name));
  if (it == names_.end()) return std::nullopt;
  return it->second;
}

ZipResult<ZipEntry> ZipArchive::entry(std::uint64_t index) const {
  zip_stat_t stat;
  zip_stat_init(&stat);
  if (zip_stat_index(archive_.get(), index, ZIP_FL_ENC_RAW, &stat) != 0) {
    return tl::unexpected(ZipFault{zip_strerror(archive_.get())});
  }
  ZipEntry entry;
  // libzip marks the fields it could fill; the others keep the defaults of ZipEntry.
  if (stat.valid & ZIP_STAT_NAME) entry.name = stat.name;
  if (stat.valid & ZIP_STAT_SIZE) entry.size = stat.size;
  if (stat.valid & ZIP_STAT_COMP_SIZE) entry.packed = stat.comp_size;
  if (stat.valid & ZIP_STAT_COMP_METHOD) entry.method = stat.comp_method;
  entry.encrypted =
      (stat.valid & ZIP_STAT_ENCRYPTION_METHOD) && stat.encryption_method != ZIP_EM_NONE;
  zip_uint8_t system = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive_.get(), index, 0, &system, &attributes) != 0) {
    return tl::unexpected(ZipFault{zip_strerror(archive_.get())});
  }
  if (system == ZIP_OPSYS_UNIX) {
    // Unix keeps the mode in the upper half: 0x81A40000 gives 0x81A4, octal 100644, a regular
    // file. For other systems those bits are no mode, hence the test.
    const mode_t mode = attributes >> 16;
    entry.link = S_ISLNK(mode);
    entry.folder = S_ISDIR(mode);
  }
  if (!entry.name.empty() && entry.name.back() == '/') entry.folder = true;
  return entry;
}

ZipResult<ZipMemberStream> ZipArchive::open_member(std::uint64_t index) const {
  // No password is given, so an encrypted member fails here. The stream reads through the archive
  // and has to be used while that is open.
  zip_file_t* file = zip_fopen_index(archive_.get(), index, 0);
  if (file == nullptr) return tl::unexpected(ZipFault{zip_strerror(archive_.get())});
  return ZipMemberStream(file);
}

}  // namespace dubdesk
