#pragma once
// What every reader's rows promise: valid UTF-8 cells; sheets at most 5000 rows of at most
// 32 cells of at most 4000 characters.
#include <cstddef>

#include "core/utf8.hpp"
#include "core/utf8_text.hpp"
#include "script/script_grid.hpp"

namespace dubdesk {

inline void check_cells_are_text(const ScriptRows& rows) {
  for (const auto& row : rows) {
    for (const auto& cell : row) {
      if (utf8_lossy(cell) != cell) __builtin_trap();
    }
  }
}

inline void check_sheet_bounds(const ScriptRows& rows) {
  if (rows.size() > 5000) __builtin_trap();
  for (const auto& row : rows) {
    if (row.size() > 32) __builtin_trap();
    for (const auto& cell : row) {
      if (char_count(cell) > 4000) __builtin_trap();
    }
  }
}

// A refusal must carry its parameters.
inline void check_refusal(const AppError& error) {
  if (error.code == ErrorCode::ScriptImportCorrupt && !error.params.contains("detail")) {
    __builtin_trap();
  }
  if (error.code == ErrorCode::ScriptImportTooManyRows && error.params.value("max", 0) != 5000) {
    __builtin_trap();
  }
}

}  // namespace dubdesk
