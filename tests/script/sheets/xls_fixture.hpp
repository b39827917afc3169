#pragma once
// Builds small legacy workbooks in memory: BIFF5 or BIFF8 records in the workbook stream of
// a compound document, written record by record so that a test shows the exact records a
// reader meets (formula results, CONTINUE records, code pages, encryption).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dubdesk::testing {

enum class Biff { Five, Eight };

// Record builders: the record's header and data.
std::string biff_record(std::uint16_t id, const std::string& data);
std::string u16_bytes(std::uint16_t value);
std::string u32_bytes(std::uint32_t value);
std::string f64_bytes(double value);
// BIFF8 text: a 16-bit (or 8-bit) length, the flags, one byte per character (Latin-1 text)
// or, `wide`, UTF-16LE code units given as their bytes.
std::string biff8_text(const std::string& latin1, bool short_length = false);
std::string biff8_wide_text(const std::u16string& text, bool short_length = false);
// BIFF5 text: the length, then the bytes as they are (in the workbook's code page).
std::string biff5_text(const std::string& bytes, bool short_length = false);

// A cell record's row, column and cell style, then its data.
std::string cell_record(std::uint16_t id, std::uint16_t row, std::uint16_t column,
                        std::uint16_t xf, const std::string& data);

struct XlsSheet {
  std::string name;     // as the BOUNDSHEET record holds it (already encoded)
  std::string records;  // the sheet's records between its BOF and EOF
};

// A workbook stream: BOF, the given global records (XF, FORMAT, SST, CODEPAGE, FILEPASS …),
// one BOUNDSHEET per sheet, EOF, then each sheet's BOF, records and EOF.
std::string biff_stream(Biff version, const std::string& globals,
                        const std::vector<XlsSheet>& sheets);

// A compound document holding the named streams, each at least 4096 bytes long (shorter
// ones padded with zero bytes after their records) so that none lives in the mini stream.
std::string compound_document(const std::vector<std::pair<std::string, std::string>>& streams);

}  // namespace dubdesk::testing
