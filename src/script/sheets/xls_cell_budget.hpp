#pragma once
// FreeXL allocates every sheet's whole claimed range up front (a far stray cell costs
// hundreds of megabytes), so the ranges a legacy workbook claims are read from its
// compound document before the library sees it.
#include <cstdint>
#include <string_view>

#include "core/error.hpp"

namespace dubdesk {

// Cells all sheets together may claim (rows × columns of each sheet's dimensions).
inline constexpr std::uint64_t kXlsCellBudget = std::uint64_t{1} << 22;

// "scriptImport.tooManyRows" when the workbook stream's dimension records claim more
// cells than the budget; "scriptImport.corrupt" when the compound document or its
// workbook stream cannot be walked.
Status check_xls_cell_budget(std::string_view bytes);

}  // namespace dubdesk
