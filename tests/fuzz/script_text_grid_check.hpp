#pragma once
// The checks every script text fuzzer makes: the input is decoded with detection, read by
// one reader and finished; a failure must be one of the grid's own refusals, and a grid must
// hold every promise of the preview.
#include <unicode/uchar.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/utf8.hpp"
#include "core/utf8_text.hpp"
#include "script/script_grid.hpp"
#include "script/text_decoding.hpp"

namespace dubdesk::fuzz {

inline bool cell_is_clean(const std::string& cell) {
  if (utf8_lossy(cell) != cell) return false;
  std::size_t chars = 0;
  bool after_space = true;  // no white space at the start
  for (std::size_t pos = 0; pos < cell.size(); ++chars) {
    const char32_t c = next_char(cell, pos);
    if (c == U'\0') return false;
    const bool white = u_isUWhiteSpace(static_cast<UChar32>(c));
    if (white && (c != U' ' || after_space)) return false;
    after_space = white;
  }
  // A final space only where the 4000-character cut ended on one.
  return chars <= 4000 && (!after_space || chars == 4000 || cell.empty());
}

template <class Reader>
int check_script_text(const std::uint8_t* data, std::size_t size, Reader read) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const DecodedText decoded = decode_script_text(bytes, EncodingChoice::Automatic);
  if (utf8_lossy(decoded.text) != decoded.text ||
      decoded.text.find('\r') != std::string::npos) {
    __builtin_trap();
  }
  CleanedCounts cleaned;
  const Result<ScriptRows> grid = finish_grid(read(decoded.text, cleaned));
  if (!grid) {
    const ErrorCode code = grid.error().code;
    if (code != ErrorCode::ScriptImportEmpty && code != ErrorCode::ScriptImportTooManyRows) {
      __builtin_trap();
    }
    return 0;
  }
  const ScriptRows& rows = *grid;
  if (rows.empty() || rows.size() > 5000) __builtin_trap();
  const std::size_t width = rows.front().size();
  if (width < 1 || width > 32) __builtin_trap();
  std::vector<bool> filled(width, false);
  for (const auto& row : rows) {
    if (row.size() != width) __builtin_trap();
    bool any = false;
    for (std::size_t i = 0; i < width; ++i) {
      if (!cell_is_clean(row[i])) __builtin_trap();
      if (!row[i].empty()) any = filled[i] = true;
    }
    if (!any) __builtin_trap();
  }
  for (bool column : filled) {
    if (!column) __builtin_trap();
  }
  return 0;
}

}  // namespace dubdesk::fuzz
