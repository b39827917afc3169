#pragma once
// The line report as a spreadsheet file: UTF-8 with a byte order mark, cells separated by
// ";", lines ended by CR LF, texts quoted so a spreadsheet never reads them as formulas.
#include <string>
#include <string_view>
#include <vector>

#include "core/command/arg_decode.hpp"
#include "core/error.hpp"
#include "script/report.hpp"

namespace dubdesk {

// The words of the file in the user's language.
struct ReportWords {
  std::vector<std::string> head;  // actor, roles, lines, done, left, todo, recorded, review,
                                  // retake, stale
  std::string no_actor;           // "noActor"
  std::string no_role;            // "noRole"
  std::string total;
};

// The four keys are required; other keys are ignored.
template <>
struct ArgDecoder<ReportWords> {
  static constexpr std::string_view kType = "ReportWords";
  static Decoded<ReportWords> decode(const Json& value);
};

// Ten heads and three names of at most 80 characters each, else "request.invalid".
Status check_report_words(const ReportWords& words);

// One quoted cell: a text that starts with "=", "+", "-", "@", a tab or a carriage return
// and is not a number gets an apostrophe after the opening quote; inner quotes are doubled.
std::string csv_cell(std::string_view text);

// The whole file: the byte order mark, the header line and one line per row.
std::string report_csv_bytes(const std::vector<LineReport>& rows, const ReportWords& words);

}  // namespace dubdesk
