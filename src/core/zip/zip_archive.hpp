#pragma once
// The one ZIP reader of the program (libzip), over a file we opened or over bytes in
// memory. It states facts about the archive (members, their declared sizes, methods and
// modes, a repeated name); what a caller accepts is the caller's. Names are the raw bytes
// of the central directory: they are compared as bytes and never become paths.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tl/expected.hpp>
#include <unordered_map>

#include "core/unique_fd.hpp"

struct zip;
struct zip_file;

namespace dubdesk {

// A failure of the ZIP layer: its text, and whether the bytes are no ZIP archive at all.
struct ZipFault {
  std::string text;
  bool not_zip = false;
};

template <class T>
using ZipResult = tl::expected<T, ZipFault>;

// ZIP compression methods this reader inflates.
inline constexpr std::uint16_t kZipStored = 0;
inline constexpr std::uint16_t kZipDeflated = 8;

// A member as the central directory declares it.
struct ZipEntry {
  std::string name;          // raw bytes
  std::uint64_t size = 0;    // declared uncompressed size
  std::uint64_t packed = 0;  // declared compressed size
  std::uint16_t method = kZipStored;
  bool encrypted = false;
  bool link = false;    // a Unix symbolic link
  bool folder = false;  // a name ending in "/", or a Unix folder mode
};

// A member's inflated bytes, read in order. libzip checks the checksum at the end but not
// the declared size: a member may inflate past its header or stop short of it, so the
// reader counts what it gets.
class ZipMemberStream {
 public:
  // Up to into.size() bytes; 0 at the end. A read failure (inflate error, checksum
  // mismatch, truncated archive) gives the reader's text.
  ZipResult<std::size_t> read(std::span<char> into);

 private:
  friend class ZipArchive;
  struct Close {
    void operator()(zip_file* file) const;
  };
  explicit ZipMemberStream(zip_file* file) : file_(file) {}
  std::unique_ptr<zip_file, Close> file_;
};

class ZipArchive {
 public:
  // The archive in the open file, which it keeps open (read only) while it lives.
  static ZipResult<ZipArchive> open_file(UniqueFd file);
  // The archive in `bytes`, kept by reference: they must outlive it.
  static ZipResult<ZipArchive> open_bytes(std::string_view bytes);

  std::uint64_t size() const { return count_; }
  // The first member with exactly these name bytes.
  std::optional<std::uint64_t> find(std::string_view name) const;
  // A name that the directory gives to more than one member, when there is one.
  bool has_repeated_name() const { return repeated_; }
  ZipResult<ZipEntry> entry(std::uint64_t index) const;
  // Starts reading the member. Only one thread at a time uses an archive.
  ZipResult<ZipMemberStream> open_member(std::uint64_t index) const;

 private:
  struct Close {
    void operator()(zip* archive) const;
  };
  static ZipResult<ZipArchive> indexed(zip* archive);
  explicit ZipArchive(zip* archive) : archive_(archive) {}
  std::unique_ptr<zip, Close> archive_;
  std::uint64_t count_ = 0;
  std::unordered_map<std::string, std::uint64_t> names_;
  bool repeated_ = false;
};

}  // namespace dubdesk
