/*
 * Picks a reader by the leading bytes and contents of a workbook, and returns the rows of the
 * sheet that wins. Each reader offers its sheets to one shared SheetPick, which is emptied once
 * reading has succeeded.
 */
#include "script/sheets/read_spreadsheet.hpp"

#include "script/documents/document_zip.hpp"
#include "script/sheets/compound_file.hpp"
#include "script/sheets/ods_reader.hpp"
#include "script/sheets/sheet_rows.hpp"
#include "script/sheets/xls_reader.hpp"
#include "script/sheets/xlsx_parts.hpp"
#include "script/sheets/xlsx_workbook.hpp"

namespace dubdesk {
namespace {

Status read_package(const DocumentZip& package, SheetPick& pick) {
  auto relations = read_relations(package, "");
  if (!relations) return Unexpected(std::move(relations.error()));
  // The OOXML relation is looked up before "content.xml", so a package with both is read as OOXML.
  // A target ending in ".bin" is refused by its name alone, before the part is opened.
  if (const auto* document = relation_of_kind(*relations, "officeDocument")) {
    if (document->target.ends_with(".bin")) {
      return Unexpected(corrupt_document("binary OOXML workbooks are not read"));
    }
    return read_xlsx_workbook(package, document->target, pick);
  }
  if (const auto content = package.find("content.xml")) {
    return read_ods_tables(package, *content, pick);
  }
  return Unexpected(corrupt_document("the archive holds no workbook"));
}

}  // namespace

Result<ScriptRows> read_spreadsheet(std::string_view bytes) {
  SheetPick pick;
  if (bytes.starts_with(kCompoundMagic)) {
    if (auto read = read_xls_sheets(bytes, pick); !read) return Unexpected(read.error());
  } else {
    auto package = DocumentZip::open(bytes);
    if (!package) return Unexpected(std::move(package.error()));
    if (!*package) return Unexpected(corrupt_document("not a workbook of a known kind"));
    if (auto read = read_package(**package, pick); !read) return Unexpected(read.error());
  }
  auto rows = pick.take();
  // This means that no sheet was offered at all. A sheet that was offered but holds no text still
  // succeeds, with an empty list of rows.
  if (!rows) return Unexpected(error_new(ErrorCode::ScriptImportEmpty));
  return std::move(*rows);
}

}  // namespace dubdesk
