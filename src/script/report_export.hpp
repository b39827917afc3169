#pragma once
// Writing the line report to a file the user picks.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/host/dialogs.hpp"
#include "library/studio.hpp"
#include "script/report_csv.hpp"

namespace dubdesk {

// Checks the words, builds the report and its file, asks for the file with a save dialog
// and writes it; gives the written file's name, or none when the dialog is cancelled.
// When the chosen name had to take ".csv", an existing file of the new name is never
// replaced, since the user confirmed only the name they chose: "file.writeFailed".
Result<std::optional<std::string>> export_report(const Studio& studio, Dialogs& dialogs,
                                                 std::string_view id, std::string title,
                                                 const ReportWords& words);

}  // namespace dubdesk
