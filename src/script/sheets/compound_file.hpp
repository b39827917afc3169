#pragma once
// A compound document (the container of legacy workbooks, and of password-protected OOXML
// packages) read in memory: its streams by name.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace dubdesk {

inline constexpr std::string_view kCompoundMagic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

class CompoundFile {
 public:
  // "scriptImport.corrupt" when the header or the sector table cannot be walked.
  static Result<CompoundFile> open(std::string_view bytes);

  // The bytes of the first stream with this name (ASCII, compared without case); none when
  // there is no such stream, "scriptImport.corrupt" when its sectors cannot be followed.
  Result<std::optional<std::string>> stream(std::string_view name) const;

 private:
  explicit CompoundFile(std::string_view bytes) : bytes_(bytes) {}

  std::size_t offset(std::uint32_t sector) const;
  std::string_view whole_file() const;
  Result<std::string> mini_stream_bytes(std::string_view entries, std::uint32_t start,
                                        std::size_t size) const;

  std::string_view bytes_;
  std::size_t sector_size_ = 512;
  std::size_t sectors_ = 0;
  std::vector<std::uint32_t> fat_;
};

}  // namespace dubdesk
