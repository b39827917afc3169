#pragma once
// The record layer of a legacy workbook stream (BIFF5 of Excel 5 and 95, BIFF8 of Excel 97
// onwards): records with the CONTINUE records that carry their overflow, and the values and
// strings read from them, strings running on across those CONTINUE records.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dubdesk {

enum class BiffVersion { Biff5, Biff8 };

// One record: its own data, then each following CONTINUE record's.
struct BiffRecord {
  std::uint16_t id = 0;
  std::vector<std::string_view> parts;
};

// The records of a stream from one offset on.
class BiffRecords {
 public:
  BiffRecords(std::string_view stream, std::size_t offset);
  // None at the end of the stream, or where a record's header or data runs past it (then
  // cut() is true).
  std::optional<BiffRecord> next();
  bool cut() const { return cut_; }

 private:
  std::optional<std::pair<std::uint16_t, std::string_view>> take();

  std::string_view stream_;
  std::size_t at_;
  bool cut_ = false;
};

// Turns the 8-bit strings of a BIFF5 workbook into UTF-8, by the workbook's code page.
class CodePage {
 public:
  CodePage();
  ~CodePage();
  CodePage(const CodePage&) = delete;
  CodePage& operator=(const CodePage&) = delete;

  // The CODEPAGE record's number; an unknown one keeps Windows-1252.
  void choose(std::uint16_t number);
  std::string decode(std::string_view bytes) const;

 private:
  void* converter_ = nullptr;
};

// Reads one record's values in order, across its parts. Every read fails (false) rather
// than run past the record; after a failure the reader stays failed.
class BiffReader {
 public:
  explicit BiffReader(const BiffRecord& record) : parts_(record.parts) {}

  bool u8(std::uint8_t& value);
  bool u16(std::uint16_t& value);
  bool u32(std::uint32_t& value);
  bool f64(double& value);
  bool skip(std::size_t count);
  std::size_t remaining() const;

  // A string of the record, kept up to `keep` bytes of UTF-8 and read to its end whatever
  // its length. BIFF8: a length of `length_bytes` (1 or 2), option flags, then characters
  // of one or two bytes (a CONTINUE that cuts them starts with its own flags), with their
  // rich-text runs and phonetic data after them. BIFF5: a length, then bytes in `code_page`.
  bool string(BiffVersion version, std::size_t length_bytes, const CodePage& code_page,
              std::size_t keep, std::string& out);

 private:
  bool raw(std::size_t count, std::string* out);
  bool characters(std::size_t count, bool wide, std::size_t keep, std::string& out);
  bool next_part();

  const std::vector<std::string_view>& parts_;
  std::size_t part_ = 0;
  std::size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace dubdesk
