/*
 * Supplies spreadsheet files as byte strings, either read from the fixtures folder or packed on
 * the spot with libzip. xlsx_bytes and ods_bytes only compose XML text and member names; both hand
 * their list to zip_bytes, which writes the archive to a temporary file and reads it back. The
 * caller's text goes into the XML without escaping, so it must already be valid markup where it
 * lands.
 */
#include "script/sheets/zip_fixture.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <zip.h>

#include "support/temp_folder.hpp"

namespace dubdesk::testing {

std::string sheet_fixture(const std::string& name) {
  // The folder is found from the source path known at compile time, so the source tree has to be
  // present when the tests run. A mistyped name raises no error here and shows up only as empty
  // bytes.
  const auto path = std::filesystem::path(__FILE__).parent_path() / "fixtures" / name;
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string zip_bytes(const ZipMembers& members) {
  const TempFolder folder;
  const std::string path = (folder / "fixture.zip").string();
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (archive == nullptr) throw std::runtime_error("zip_open failed");
  for (const auto& [name, body] : members) {
    // The last argument, 0, leaves the buffer with the caller. libzip reads it only in zip_close,
    // so members must stay unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, body.data(), body.size(), 0);
    // With the overwrite flag, a repeated name replaces the earlier member instead of failing.
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
    if (index < 0) throw std::runtime_error("zip_file_add failed");
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 1);
  }
  // Compression and writing happen in this call, so the file can be read back only after it
  // succeeds.
  if (zip_close(archive) != 0) throw std::runtime_error("zip_close failed");
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string xlsx_bytes(const std::vector<XlsxSheet>& sheets,
                       const std::vector<std::string>& shared_strings,
                       const std::string& styles) {
  // Serves both as the namespace of the r: prefix and as the stem of the relationship types below.
  const std::string rel_ns = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  ZipMembers members;
  members.emplace_back("_rels/.rels",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
                       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                       "relationships\"><Relationship Id=\"rId1\" Type=\"" +
                           rel_ns + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
  std::string workbook =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><workbook xmlns:r=\"" + rel_ns +
      "\"><sheets>";
  std::string relations = "<Relationships>";
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    // This id ties a sheet's entry in the workbook to its part through the relations. A chart in
    // second place gets rId2 in both and the part chartsheets/sheet2.xml; its sheet_data is not
    // used.
    const std::string id = "rId" + std::to_string(i + 1);
    const std::string kind = sheets[i].chart ? "chartsheet" : "worksheet";
    const std::string part = (sheets[i].chart ? "chartsheets/sheet" : "worksheets/sheet") +
                             std::to_string(i + 1) + ".xml";
    workbook += "<sheet name=\"" + sheets[i].name + "\" sheetId=\"" + std::to_string(i + 1) +
                "\" r:id=\"" + id + "\"/>";
    relations += "<Relationship Id=\"" + id + "\" Type=\"" + rel_ns + "/" + kind +
                 "\" Target=\"" + part + "\"/>";
    // Relation targets are relative to xl/, while member names start at the package root, hence
    // the prefix here only.
    members.emplace_back("xl/" + part, sheets[i].chart
                                           ? "<chartsheet/>"
                                           : "<worksheet><sheetData>" + sheets[i].sheet_data +
                                                 "</sheetData></worksheet>");
  }
  workbook += "</sheets></workbook>";
  if (!shared_strings.empty()) {
    std::string table = "<sst>";
    // Cells refer to shared strings by zero-based position, so the order of the entries must be
    // kept.
    for (const auto& entry : shared_strings) table += "<si>" + entry + "</si>";
    members.emplace_back("xl/sharedStrings.xml", table + "</sst>");
    // This target is absolute and the one for styles is relative, so a reader has to resolve both
    // forms. The ids rIdS and rIdT cannot clash with the numbered sheet ids.
    relations += "<Relationship Id=\"rIdS\" Type=\"" + rel_ns +
                 "/sharedStrings\" Target=\"/xl/sharedStrings.xml\"/>";
  }
  if (!styles.empty()) {
    members.emplace_back("xl/styles.xml", styles);
    relations += "<Relationship Id=\"rIdT\" Type=\"" + rel_ns + "/styles\" Target=\"styles.xml\"/>";
  }
  // The workbook and its relations are added after the sheets they name, so a reader cannot count
  // on meeting them first in the archive.
  members.emplace_back("xl/workbook.xml", workbook);
  members.emplace_back("xl/_rels/workbook.xml.rels", relations + "</Relationships>");
  return zip_bytes(members);
}

// The tables may use the office, table and text prefixes, the only ones declared on the root
// element.
std::string ods_bytes(const std::string& tables) {
  return zip_bytes({
      {"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
      {"content.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
       "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
       "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
       "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body>"
       "<office:spreadsheet>" +
           tables + "</office:spreadsheet></office:body></office:document-content>"},
  });
}

}  // namespace dubdesk::testing
