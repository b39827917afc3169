/*
 * Turns a studio's line report into CSV bytes and saves them where the user chooses. The bytes are
 * complete before the dialog opens, so unusable words or a failed report end the call without
 * asking the user for a file. Writing comes last, so cancelling leaves the disk untouched.
 */
#include "script/report_export.hpp"

#include <utility>

#include "core/file_extension.hpp"
#include "core/files.hpp"

namespace dubdesk {

Result<std::optional<std::string>> export_report(const Studio& studio, Dialogs& dialogs,
                                                 std::string_view id, std::string title,
                                                 const ReportWords& words) {
  if (auto checked = check_report_words(words); !checked) return Unexpected(checked.error());
  auto rows = build_line_report(studio, id);
  if (!rows) return Unexpected(std::move(rows.error()));
  const std::string bytes = report_csv_bytes(*rows, words);

  auto checked_title = check_dialog_title(std::move(title));
  if (!checked_title) return Unexpected(std::move(checked_title.error()));
  DialogRequest request;
  request.title = std::move(*checked_title);
  request.filters.push_back(FileFilter{"CSV", {"csv"}});
  // An id of "ep1" suggests "ep1-report.csv".
  request.suggested_name = std::string(id) + "-report.csv";
  const auto chosen = dialogs.save_file(request);
  // Cancelling is a success that holds no name, so callers must test the result and then the
  // optional.
  if (!chosen) return std::optional<std::string>();

  auto target = save_target(*chosen, "csv");
  if (!target) return Unexpected(std::move(target.error()));
  if (auto written = write_file_atomic(*target, bytes); !written) {
    return Unexpected(std::move(written.error()));
  }
  return std::optional<std::string>(file_name_text(*target));
}

}  // namespace dubdesk
