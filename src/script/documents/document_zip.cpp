/*
 * Opens a document's bytes as a ZIP archive and streams single members out of it under two limits.
 * open separates bytes that are no archive, which give an empty optional, from a damaged archive,
 * which is an error. stream then reads a member in pieces through a fixed buffer and hands them to
 * the sink, while inflated_ adds up the bytes of all calls on the same object.
 */
#include "script/documents/document_zip.hpp"

#include <array>
#include <utility>

namespace dubdesk {
namespace {

constexpr std::array<std::uint8_t, 2> kZipMagic = {'P', 'K'};

}  // namespace

AppError corrupt_document(std::string_view detail) {
  return error_new(ErrorCode::ScriptImportCorrupt).with_detail(detail);
}

Result<std::optional<DocumentZip>> DocumentZip::open(std::string_view bytes) {
  // The size is tested first, so the two index reads stay inside `bytes`.
  if (bytes.size() < kZipMagic.size() || static_cast<std::uint8_t>(bytes[0]) != kZipMagic[0] ||
      static_cast<std::uint8_t>(bytes[1]) != kZipMagic[1]) {
    return std::optional<DocumentZip>();
  }
  auto archive = ZipArchive::open_bytes(bytes);
  if (!archive) {
    if (archive.error().not_zip) return std::optional<DocumentZip>();
    return Unexpected(corrupt_document(archive.error().text));
  }
  return std::optional<DocumentZip>(DocumentZip(std::move(*archive)));
}

Result<bool> DocumentZip::stream(std::uint64_t index, std::uint64_t limit,
                                 const ZipSink& sink) const {
  auto member = archive_.open_member(index);
  if (!member) return Unexpected(corrupt_document(member.error().text));
  std::array<char, 65536> buffer;
  std::uint64_t delivered = 0;
  while (true) {
    // Ask for one byte past the limit so a member of exactly `limit` bytes still counts
    // as whole.
    const std::uint64_t room = limit - delivered + 1;
    const std::size_t want = room < buffer.size() ? room : buffer.size();
    auto got = member->read(std::span(buffer.data(), want));
    if (!got) return Unexpected(corrupt_document(got.error().text));
    if (*got == 0) return true;
    const std::uint64_t count = *got;
    // Counted before the limit is checked, so the probing byte past `limit` uses up budget too.
    inflated_ += count;
    if (inflated_ > kZipInflateBudget) {
      return Unexpected(corrupt_document("the archive inflates beyond " +
                                         std::to_string(kZipInflateBudget) + " bytes"));
    }
    // With a limit of 10 and a larger member, up to 11 bytes are asked for; once the total passes
    // 10, the sink gets just what still fits and the result is false.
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
