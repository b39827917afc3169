/*
 * Gathers what the worksheets share, then reads the listed sheets in turn and offers them to pick.
 * Shared strings and styles must be loaded before the first sheet, because cells refer to both by
 * index. An error returns at once, so sheets offered before it have already reached pick.
 */
#include "script/sheets/xlsx_workbook.hpp"

#include <optional>
#include <vector>

#include "script/sheets/xlsx_parts.hpp"
#include "script/sheets/xlsx_sheet.hpp"

namespace dubdesk {

Status read_xlsx_workbook(const DocumentZip& package, std::string_view workbook_part,
                          SheetPick& pick) {
  auto relations = read_relations(package, workbook_part);
  if (!relations) return Unexpected(std::move(relations.error()));
  auto sheets = read_workbook_sheets(package, workbook_part);
  if (!sheets) return Unexpected(std::move(sheets.error()));

  // Stays unset when the workbook has no string table, which is no error until a cell asks for a
  // shared string.
  std::optional<SharedStrings> strings;
  if (const auto* shared = relation_of_kind(*relations, "sharedStrings")) {
    auto read = SharedStrings::read(package, shared->target);
    if (!read) return Unexpected(std::move(read.error()));
    strings = std::move(*read);
  }
  std::vector<bool> date_styles;
  if (const auto* styles = relation_of_kind(*relations, "styles")) {
    auto read = read_date_styles(package, styles->target);
    if (!read) return Unexpected(std::move(read.error()));
    date_styles = std::move(*read);
  }
  // Only borrows the two locals above, so they must outlive the loop.
  const WorkbookContext context{strings ? &*strings : nullptr, &date_styles};

  for (std::size_t position = 0; position < sheets->size(); ++position) {
    const WorkbookSheet& sheet = (*sheets)[position];
    const PackageRelation* relation = nullptr;
    for (const auto& candidate : *relations) {
      // There is no break, so the last relation wins if an id is repeated.
      if (candidate.id == sheet.relation_id) relation = &candidate;
    }
    if (relation == nullptr) {
      return Unexpected(corrupt_document("sheet " + sheet.name.substr(0, 64) + " has no part"));
    }
    if (!relation_is(*relation, "worksheet")) {
      pick.offer({}, position, 0, {});
      continue;
    }
    const auto part = package.find(relation->target);
    if (!part) {
      return Unexpected(corrupt_document("the package has no part " + relation->target.substr(0, 256)));
    }
    auto rows = read_xlsx_sheet(package, *part, context);
    if (!rows) return Unexpected(std::move(rows.error()));
    // Counted beforehand because call arguments are evaluated in no fixed order, and take() could
    // otherwise run first.
    const std::size_t filled = rows->filled_rows();
    pick.offer({}, position, filled, rows->take());
  }
  return {};
}

}  // namespace dubdesk
