/*
 * Reads zip archives from memory through libzip. ZipPackage::open tells three outcomes apart:
 * bytes that are not a zip give an empty optional, a zip that cannot be opened gives a
 * corrupt-document error, and anything else gives a package. On that package, find turns a member
 * name into an index, and stream inflates the member at that index block by block into a sink. The
 * inflated_ total carries over from one stream call to the next, so the budget covers the
 * package's members together.
 */
#include "script/documents/zip_package.hpp"

#include <array>

#include <zip.h>

namespace dubdesk {
namespace {

constexpr std::array<std::uint8_t, 2> kZipMagic = {'P', 'K'};

}  // namespace

AppError corrupt_document(std::string_view detail) {
  return error_new(ErrorCode::ScriptImportCorrupt).with_detail(detail);
}

void ZipPackage::Close::operator()(zip* archive) const { zip_discard(archive); }

Result<std::optional<ZipPackage>> ZipPackage::open(std::string_view bytes) {
  if (bytes.size() < kZipMagic.size() || static_cast<std::uint8_t>(bytes[0]) != kZipMagic[0] ||
      static_cast<std::uint8_t>(bytes[1]) != kZipMagic[1]) {
    return std::optional<ZipPackage>();
  }
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer. It does not copy it either, so `bytes` must outlive
  // the package.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    const std::string detail = zip_error_strerror(&error);
    zip_error_fini(&error);
    return Unexpected(corrupt_document(detail));
  }
  zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (archive == nullptr) {
    // A failed open leaves the source with the caller; after a successful one the archive owns it
    // and frees it.
    zip_source_free(source);
    const bool not_zip = zip_error_code_zip(&error) == ZIP_ER_NOZIP;
    // The text belongs to `error`, so it is copied before zip_error_fini releases it.
    const std::string detail = zip_error_strerror(&error);
    zip_error_fini(&error);
    if (not_zip) return std::optional<ZipPackage>();
    return Unexpected(corrupt_document(detail));
  }
  zip_error_fini(&error);
  return std::optional<ZipPackage>(ZipPackage(archive));
}

std::optional<std::uint64_t> ZipPackage::find(std::string_view name) const {
  const zip_int64_t index = zip_name_locate(archive_.get(), std::string(name).c_str(), 0);
  if (index < 0) return std::nullopt;
  return static_cast<std::uint64_t>(index);
}

// Gives true when the whole member reached the sink and false when it was cut at `limit`. `limit`
// must stay below the largest 64-bit value, because the loop computes limit + 1.
Result<bool> ZipPackage::stream(std::uint64_t index, std::uint64_t limit,
                                const ZipSink& sink) const {
  zip_file_t* file = zip_fopen_index(archive_.get(), index, 0);
  if (file == nullptr) return Unexpected(corrupt_document(zip_strerror(archive_.get())));
  const std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(file, zip_fclose);
  std::array<char, 65536> buffer;
  std::uint64_t delivered = 0;
  while (true) {
    // Ask for one byte past the limit so a member of exactly `limit` bytes still counts
    // as whole.
    const std::uint64_t room = limit - delivered + 1;
    const zip_uint64_t want = room < buffer.size() ? room : buffer.size();
    const zip_int64_t got = zip_fread(file, buffer.data(), want);
    if (got < 0) return Unexpected(corrupt_document(zip_file_strerror(file)));
    if (got == 0) return true;
    const auto count = static_cast<std::uint64_t>(got);
    inflated_ += count;
    if (inflated_ > kZipInflateBudget) {
      return Unexpected(corrupt_document("the archive inflates beyond " +
                                std::to_string(kZipInflateBudget) + " bytes"));
    }
    // With limit 100 and a longer member, a first read of 101 bytes makes fits 100: the sink gets
    // those 100 bytes and the result is false.
    if (delivered + count > limit) {
      const std::uint64_t fits = limit - delivered;
      if (fits > 0) {
        if (auto fed = sink(std::string_view(buffer.data(), fits)); !fed) {
          return Unexpected(std::move(fed.error()));
        }
      }
      return false;
    }
    delivered += count;
    if (auto fed = sink(std::string_view(buffer.data(), count)); !fed) {
      return Unexpected(std::move(fed.error()));
    }
  }
}

}  // namespace dubdesk
