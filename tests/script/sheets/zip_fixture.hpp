#pragma once
// Builds small ZIP packages (workbooks, documents) in memory for the readers' tests.
#include <string>
#include <utility>
#include <vector>

namespace dubdesk::testing {

using ZipMembers = std::vector<std::pair<std::string, std::string>>;

// The bytes of a deflated ZIP archive holding the members in order.
std::string zip_bytes(const ZipMembers& members);

// An OOXML workbook: the package relations, a workbook listing `sheets` (name and
// worksheet XML body of <sheetData>), optional shared strings (<si> bodies) and styles.
struct XlsxSheet {
  std::string name;
  std::string sheet_data;       // the rows inside <sheetData>
  bool chart = false;           // listed as a chart sheet instead
};
std::string xlsx_bytes(const std::vector<XlsxSheet>& sheets,
                       const std::vector<std::string>& shared_strings = {},
                       const std::string& styles = {});

// The bytes of a file in the fixtures folder beside these tests ("" when it is missing).
std::string sheet_fixture(const std::string& name);

// An OpenDocument spreadsheet whose content holds the given <table:table> elements.
std::string ods_bytes(const std::string& tables);

}  // namespace dubdesk::testing
