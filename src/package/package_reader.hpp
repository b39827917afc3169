#pragma once
// Reading exchange packages. A package comes from outside: it is judged by its manifest
// before anything else of it is trusted, every member is read under a byte cap counted on
// the bytes that really come out (not only on what the header declares), and member names
// are looked up as raw bytes and never become paths.
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "core/zip/zip_archive.hpp"
#include "package/manifest.hpp"

namespace dubdesk {

inline constexpr std::uint64_t kJsonMemberCap = 32ull << 20;
inline constexpr std::uint64_t kPictureCap = 16ull << 30;
// More members than this and the package is refused before any is read.
inline constexpr std::uint64_t kMaxPackageMembers = 8192;
// A deflated picture that claims to grow more than this is a bomb, not a film.
inline constexpr std::uint64_t kMaxPictureRatio = 64;

// A package opened for reading: its checked manifest, the archive, which keeps the file
// open until this is dropped, and what the file was when opened (device, inode, size and
// modification time tell a package replaced at its path). One thread at a time reads it.
struct OpenedPackage {
  Manifest manifest;
  ZipArchive archive;
  struct stat file {};
};

// "exchange.corrupt" with the detail.
AppError package_corrupt(std::string_view detail);

// The first failure: "file.unreadable" ("file", "detail") when the file cannot be opened
// or is no regular file (a FIFO or a device answers at once); "exchange.notPackage"
// ("detail") when it is no ZIP archive, names a member twice or has no "exchange.json";
// "exchange.corrupt" "too many members" past 8192; then the manifest's own failures: its
// member's, "exchange.corrupt" when it is no JSON or has no integer "format" ("no
// format"), "exchange.format" ("version") for a newer format, "exchange.corrupt" when it
// does not decode, and the manifest check's.
Result<OpenedPackage> open_package(const std::filesystem::path& path);

// The member's bytes, none when the package has no member of that name.
// "exchange.corrupt" with the reader's text when it cannot be read, when it is a folder or
// link entry, encrypted, or neither stored nor deflated; "<name> is too big" when it
// declares or yields more than `cap` bytes (never more than cap + 1 are inflated);
// "<name> differs from its header" when it yields another length than it declares.
Result<std::optional<std::string>> read_member(const OpenedPackage& package,
                                               std::string_view name, std::uint64_t cap);

// The uncompressed size the member declares; none when there is no member of that name.
// find_member's refusals as read_member's.
Result<std::optional<std::uint64_t>> member_size(const OpenedPackage& package, std::string_view name);

// The member's first bytes, inflated until `limit` bytes or its end, whatever it declares;
// none when there is no member of that name. find_member's refusals as read_member's;
// "exchange.corrupt" with the reader's text when those bytes cannot be read.
Result<std::optional<std::string>> read_member_head(const OpenedPackage& package,
                                                    std::string_view name, std::size_t limit);

// The member parsed as one JSON value (at most 32 MiB); "exchange.corrupt" "no <name>"
// when it is absent, with the JSON reader's text when it is no JSON.
Result<Json> read_json_member(const OpenedPackage& package, std::string_view name);

// None for none, else the bytes as one JSON value ("exchange.corrupt" when they are not).
Result<std::optional<Json>> parse_optional_json(const std::optional<std::string>& bytes);

// Streams "picture.mp4" into the destination (created or truncated) through one 8 KiB
// buffer; false when the package has none. Besides read_member's refusals: "picture.mp4 is
// too big" past 16 GiB or when deflated above 64:1; "file.writeFailed" ("file", "detail")
// when the destination's disk has less room than the picture declares, or when it cannot
// be created, written or flushed. Never more than the declared size + 1 bytes are written;
// a failure leaves what was written for the caller's folder to remove.
Result<bool> extract_picture(const OpenedPackage& package,
                             const std::filesystem::path& destination);

// A project's own "exchange.json", read strictly (a repeated key refused); none when there
// is no file. "file.unreadable" or "file.corrupt", with "file" (the name) and "detail".
// The caller checks the manifest.
Result<std::optional<Manifest>> read_manifest(const std::filesystem::path& path);

}  // namespace dubdesk
