/*
 * Opens an exchange package, which is a ZIP archive, and hands out its members within limits on
 * size and form. open_package comes first: it checks the archive, decodes and validates the
 * manifest, and returns the OpenedPackage the member functions need. Those go through find_member,
 * which gives an empty result for an absent name, so each caller decides what absence means.
 * read_member and extract_picture use the declared size to refuse early and then compare it with
 * the bytes that really arrive. read_manifest stands apart and reads a manifest from a plain file.
 */
#include "package/package_reader.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include "core/files.hpp"
#include "core/json/reader.hpp"
#include "core/last_error.hpp"
#include "package/manifest_json.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kManifestMember = "exchange.json";
constexpr std::string_view kPictureMember = "picture.mp4";

AppError too_big(std::string_view name) {
  return package_corrupt(std::string(name) + " is too big");
}

AppError differs(std::string_view name) {
  return package_corrupt(std::string(name) + " differs from its header");
}

// Looks a member up and refuses what this reader never inflates.
Result<std::optional<std::pair<std::uint64_t, ZipEntry>>> find_member(
    const OpenedPackage& package, std::string_view name) {
  using Found = std::optional<std::pair<std::uint64_t, ZipEntry>>;
  const auto index = package.archive.find(name);
  if (!index) return Found();
  auto entry = package.archive.entry(*index);
  if (!entry) return Unexpected(package_corrupt(entry.error().text));
  const std::string what(name);
  if (entry->folder || entry->link) return Unexpected(package_corrupt(what + " is not a file"));
  if (entry->encrypted) return Unexpected(package_corrupt(what + " is encrypted"));
  // With only these two methods let through, the ratio test in extract_picture has to consider
  // deflate alone.
  if (entry->method != kZipStored && entry->method != kZipDeflated) {
    return Unexpected(package_corrupt(what + " is compressed in an unknown way"));
  }
  // Both parts are needed later: open_member takes the index, while the entry carries the declared
  // sizes and the method.
  return Found(std::pair(*index, std::move(*entry)));
}

// The value of a JSON integer of 0 or more without fraction or exponent.
std::optional<std::uint64_t> whole_format(const Json& document) {
  if (!document.is_object()) return std::nullopt;
  const auto format = document.find("format");
  if (format == document.end()) return std::nullopt;
  // A number may be held as signed even when it is not negative, so both integer kinds are tried;
  // 1.0, -1 and "1" all end as no format.
  if (format->is_number_unsigned()) return format->get<std::uint64_t>();
  if (format->is_number_integer() && format->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(format->get<std::int64_t>());
  }
  return std::nullopt;
}

AppError write_failed(const fs::path& destination, const std::error_code& cause) {
  return error_new(ErrorCode::FileWriteFailed)
      .with_string("file", file_name_text(destination))
      .with_detail(cause);
}

}  // namespace

AppError package_corrupt(std::string_view detail) {
  return error_new(ErrorCode::ExchangeCorrupt).with_detail(detail);
}

Result<OpenedPackage> open_package(const fs::path& path) {
  auto file = open_regular_file(path);
  if (!file) return Unexpected(std::move(file).error());
  // An empty result is not an error to open_regular_file, but a package that is to be opened must
  // exist.
  if (!*file) {
    return Unexpected(error_new(ErrorCode::FileUnreadable)
                          .with_string("file", file_name_text(path))
                          .with_detail(std::make_error_code(std::errc::no_such_file_or_directory)));
  }
  struct stat status {};
  // Taken from the open descriptor, not the path, so it describes the very file being read even if
  // the path is replaced meanwhile. It must come before open_file, which takes the descriptor
  // over.
  if (::fstat((*file)->get(), &status) != 0) {
    return Unexpected(error_new(ErrorCode::FileUnreadable)
                          .with_string("file", file_name_text(path))
                          .with_detail(last_error()));
  }
  auto archive = ZipArchive::open_file(std::move(**file));
  if (!archive) {
    return Unexpected(error_new(ErrorCode::ExchangeNotPackage).with_detail(archive.error().text));
  }
  if (archive->size() > kMaxPackageMembers) return Unexpected(package_corrupt("too many members"));
  // Members are looked up by name, so a repeated name would leave it open which of them is meant;
  // this is settled before the first lookup.
  if (archive->has_repeated_name()) {
    return Unexpected(
        error_new(ErrorCode::ExchangeNotPackage).with_detail("a member name is repeated"));
  }
  // Starts with an empty manifest because read_member needs an OpenedPackage to fetch the very
  // member the manifest is made from.
  OpenedPackage package{Manifest{}, std::move(*archive), status};

  auto bytes = read_member(package, kManifestMember, kJsonMemberCap);
  if (!bytes) return Unexpected(std::move(bytes).error());
  if (!*bytes) {
    return Unexpected(error_new(ErrorCode::ExchangeNotPackage).with_detail("no exchange.json"));
  }
  // A generic value first: a repeated key keeps its last value, and the format of a newer
  // package is known without decoding records it may have changed.
  auto document = json_parse(**bytes);
  if (!document) return Unexpected(package_corrupt(json_error_text(document.error())));
  const auto format = whole_format(*document);
  if (!format) return Unexpected(package_corrupt("no format"));
  // Format 2 stops here and is reported as version 2. Format 0 goes on to decoding and is refused
  // by validate_manifest, which accepts 1 only.
  if (*format > 1) {
    return Unexpected(error_new(ErrorCode::ExchangeFormat).with_number("version", *format));
  }
  auto manifest = manifest_from_value(*document);
  if (!manifest) return Unexpected(package_corrupt(json_error_text(manifest.error())));
  if (auto checked = validate_manifest(*manifest); !checked) {
    return Unexpected(std::move(checked).error());
  }
  package.manifest = std::move(*manifest);
  return package;
}

Result<std::optional<std::string>> read_member(const OpenedPackage& package,
                                               std::string_view name, std::uint64_t cap) {
  auto found = find_member(package, name);
  if (!found) return Unexpected(std::move(found).error());
  if (!*found) return std::optional<std::string>();
  const auto& [index, entry] = **found;
  // Refused on the declared size alone, before anything is inflated or a buffer of that size is
  // allocated.
  if (entry.size > cap) return Unexpected(too_big(name));
  auto stream = package.archive.open_member(index);
  if (!stream) return Unexpected(package_corrupt(stream.error().text));
  // Sized as declared (at most the cap), grown only while the member yields more; never
  // past cap + 1 bytes, whatever the header says.
  std::string bytes(static_cast<std::size_t>(entry.size), '\0');
  std::size_t filled = 0;
  for (;;) {
    // A full buffer does not prove the end of the member, so it grows and reads again. With a
    // declared size of 100 and a cap of 1000, it fills at 100, grows to 1001, and the next read
    // returns 0 if the header was right.
    if (filled == bytes.size()) {
      // A full buffer larger than the cap means cap + 1 bytes have arrived, which is enough to
      // refuse the member.
      if (bytes.size() > cap) break;
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap + 1, bytes.size() + 65536)));
    }
    // A read may return fewer bytes than asked for; only 0 marks the end.
    auto got = stream->read(std::span(bytes.data() + filled, bytes.size() - filled));
    if (!got) return Unexpected(package_corrupt(got.error().text));
    if (*got == 0) break;
    filled += *got;
  }
  if (filled > cap) return Unexpected(too_big(name));
  // Catches both directions: a member that ends early and one that runs past its declared size but
  // stays within the cap.
  if (filled != entry.size) return Unexpected(differs(name));
  bytes.resize(filled);
  return std::optional<std::string>(std::move(bytes));
}

// Gives the size the archive declares; nothing is inflated, so it is not compared with the
// content.
Result<std::optional<std::uint64_t>> member_size(const OpenedPackage& package, std::string_view name) {
  auto found = find_member(package, name);
  if (!found) return Unexpected(std::move(found).error());
  if (!*found) return std::optional<std::uint64_t>();
  return std::optional<std::uint64_t>((*found)->second.size);
}

// Returns at most the first `limit` bytes, and fewer when the member is shorter. It stops on
// purpose before the end, so the declared size is neither capped nor compared here.
Result<std::optional<std::string>> read_member_head(const OpenedPackage& package,
                                                    std::string_view name, std::size_t limit) {
  auto found = find_member(package, name);
  if (!found) return Unexpected(std::move(found).error());
  if (!*found) return std::optional<std::string>();
  auto stream = package.archive.open_member((*found)->first);
  if (!stream) return Unexpected(package_corrupt(stream.error().text));
  std::string bytes(limit, '\0');
  std::size_t filled = 0;
  while (filled < limit) {
    auto got = stream->read(std::span(bytes.data() + filled, limit - filled));
    if (!got) return Unexpected(package_corrupt(got.error().text));
    if (*got == 0) break;
    filled += *got;
  }
  bytes.resize(filled);
  return std::optional<std::string>(std::move(bytes));
}

// For members that must be there: unlike in read_member, absence is an error.
Result<Json> read_json_member(const OpenedPackage& package, std::string_view name) {
  auto bytes = read_member(package, name, kJsonMemberCap);
  if (!bytes) return Unexpected(std::move(bytes).error());
  if (!*bytes) return Unexpected(package_corrupt("no " + std::string(name)));
  auto value = json_parse(**bytes);
  if (!value) return Unexpected(package_corrupt(json_error_text(value.error())));
  return std::move(*value);
}

// Takes bytes in the form read_member returns them: an absent member stays absent, while bytes
// that do not parse are an error.
Result<std::optional<Json>> parse_optional_json(const std::optional<std::string>& bytes) {
  if (!bytes) return std::optional<Json>();
  auto value = json_parse(*bytes);
  if (!value) return Unexpected(package_corrupt(json_error_text(value.error())));
  return std::optional<Json>(std::move(*value));
}

// False means the package has no picture, and the destination is then left untouched. The
// destination holds the complete picture only when true is returned.
Result<bool> extract_picture(const OpenedPackage& package, const fs::path& destination) {
  auto found = find_member(package, kPictureMember);
  if (!found) return Unexpected(std::move(found).error());
  if (!*found) return false;
  const auto& [index, entry] = **found;
  if (entry.size > kPictureCap) return Unexpected(too_big(kPictureMember));
  // packed < size <= 16 GiB: the product cannot overflow.
  if (entry.method == kZipDeflated && entry.packed < entry.size &&
      entry.size > kMaxPictureRatio * entry.packed) {
    return Unexpected(too_big(kPictureMember));
  }
  // Asks about the parent folder because the destination itself may not exist yet.
  auto room = disk_has_room(destination.parent_path(), entry.size);
  if (!room) return Unexpected(write_failed(destination, room.error()));
  if (!*room) return Unexpected(write_failed(destination, std::make_error_code(std::errc::no_space_on_device)));
  auto stream = package.archive.open_member(index);
  if (!stream) return Unexpected(package_corrupt(stream.error().text));

  // O_TRUNC empties an existing file, which is why the size checks and the opening of the member
  // come first. O_NOFOLLOW makes the call fail when the last part of the path is a symbolic link.
  UniqueFd out(::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (!out) return Unexpected(write_failed(destination, last_error()));
  std::array<char, 8192> buffer;
  std::uint64_t copied = 0;
  // One byte past the declared size is enough to tell a member that lies about it.
  while (copied <= entry.size) {
    // For a declared size of 10000 the first read asks for 8192 bytes and, if it gets them, the
    // second for 1809, one more than should be left. A member of the right size then yields 1808,
    // and a last read of 1 byte returns 0.
    const std::uint64_t room_left = entry.size + 1 - copied;
    const std::size_t want = room_left < buffer.size() ? room_left : buffer.size();
    auto got = stream->read(std::span(buffer.data(), want));
    if (!got) return Unexpected(package_corrupt(got.error().text));
    if (*got == 0) break;
    if (auto written = write_all_bytes(out.get(), std::string_view(buffer.data(), *got)); !written) {
      return Unexpected(write_failed(destination, written.error()));
    }
    copied += *got;
  }
  // The loop stops at one byte past the declared size, so this holds only when that size equals
  // the cap and a further byte came.
  if (copied > kPictureCap) return Unexpected(too_big(kPictureMember));
  if (copied != entry.size) return Unexpected(differs(kPictureMember));
  // Write errors can surface as late as the sync or the close, so both results are checked before
  // success is reported; a close left to the destructor could not report one.
  if (::fsync(out.get()) != 0) return Unexpected(write_failed(destination, last_error()));
  if (out.close() != 0) return Unexpected(write_failed(destination, last_error()));
  return true;
}

Result<std::optional<Manifest>> read_manifest(const fs::path& path) {
  auto text = read_file_bytes(path);
  if (!text) return Unexpected(std::move(text).error());
  // No file is an empty result, not an error. What is returned has been decoded but not validated;
  // project_exchange_info calls validate_manifest itself.
  if (!*text) return std::optional<Manifest>();
  auto manifest = manifest_from_json(**text);
  if (!manifest) {
    // Reported as a corrupt file, with its name, and not as a corrupt package, since this text
    // comes from a file on disk.
    return Unexpected(error_new(ErrorCode::FileCorrupt)
                          .with_string("file", file_name_text(path))
                          .with_detail(manifest.error()));
  }
  return std::optional<Manifest>(std::move(*manifest));
}

}  // namespace dubdesk
