#pragma once
// The parts of an OOXML workbook package that lead to its worksheets: relationships, the
// sheet list, the shared strings and which cell styles show dates.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"
#include "script/documents/xml_events.hpp"
#include "script/documents/document_zip.hpp"

namespace dubdesk {

// Any single part of a workbook package is read up to this many inflated bytes.
inline constexpr std::uint64_t kWorkbookPartLimit = 64ull << 20;

// Streams a whole package part through an XML handler; a part beyond the limit is refused.
Status walk_package_part(const DocumentZip& package, std::uint64_t index, std::string_view name,
                         XmlHandler& handler);

struct PackageRelation {
  std::string id;
  std::string type;    // the relationship type URI
  std::string target;  // the part's name inside the package
};

// The relations of `part` (from its "_rels/<name>.rels"), targets resolved to part names;
// none when the package has no relations part for it. External targets are left out.
Result<std::vector<PackageRelation>> read_relations(const DocumentZip& package,
                                                    std::string_view part);

// Whether the relation's type ends with "/<kind>".
bool relation_is(const PackageRelation& relation, std::string_view kind);

// The first relation of that kind.
const PackageRelation* relation_of_kind(const std::vector<PackageRelation>& relations,
                                        std::string_view kind);

struct WorkbookSheet {
  std::string name;
  std::string relation_id;
};

// The sheets the workbook part lists, in its order.
Result<std::vector<WorkbookSheet>> read_workbook_sheets(const DocumentZip& package,
                                                        std::string_view part);

// The shared string table: every entry's text (rich-text runs joined, phonetic runs left
// out), read no further than any cell could show.
class SharedStrings {
 public:
  static Result<SharedStrings> read(const DocumentZip& package, std::string_view part);
  std::optional<std::string_view> at(std::uint64_t index) const;

  // Used while reading.
  void push(std::string_view text);

 private:
  std::string text_;
  std::vector<std::uint32_t> ends_;
};

// For each cell style (the "s" index of a cell), whether its number format shows a date
// or a time.
Result<std::vector<bool>> read_date_styles(const DocumentZip& package, std::string_view part);

// A text of a workbook part with its escapes resolved: "_xHHHH_" stands for the UTF-16
// code unit HHHH (so "_x000D_" is a carriage return and "_x005F_" an underscore).
std::string unescape_ooxml_text(std::string_view text);

// Whether a number format, built in (by id) or custom (by its code), shows a date or time.
bool is_date_format(std::uint32_t id, std::string_view code);

}  // namespace dubdesk
