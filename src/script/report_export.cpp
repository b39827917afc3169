#include "script/report_export.hpp"

#include <system_error>
#include <utility>

#include "core/files.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

fs::path csv_target_path(const fs::path& chosen) {
  std::string extension = chosen.extension().string();
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  if (extension == ".csv") return chosen;
  fs::path target = chosen;
  target.replace_extension(".csv");
  return target;
}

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
  request.suggested_name = std::string(id) + "-report.csv";
  const auto chosen = dialogs.save_file(request);
  if (!chosen) return std::optional<std::string>();

  const fs::path target = csv_target_path(*chosen);
  std::error_code ec;
  if (target != *chosen && fs::exists(fs::symlink_status(target, ec))) {
    return Unexpected(error_new(ErrorCode::FileWriteFailed)
                          .with_string("file", file_name_text(target))
                          .with_detail("a file of this name exists already"));
  }
  if (auto written = write_file_atomic(target, bytes); !written) {
    return Unexpected(std::move(written.error()));
  }
  return std::optional<std::string>(file_name_text(target));
}

}  // namespace dubdesk
