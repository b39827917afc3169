#include "script/sheets/xls_reader.hpp"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "script/sheets/xls_answer.hpp"
#include "script/sheets/xls_cell_budget.hpp"

namespace dubdesk {
namespace {

std::optional<XlsWorker>& chosen_worker() {
  static std::optional<XlsWorker> worker;
  return worker;
}

Result<XlsWorker> worker() {
  if (chosen_worker()) return *chosen_worker();
  std::error_code ec;
  // The studio's executable, beside whatever runs this (the studio itself, or a test
  // program built into the same folder).
  const std::filesystem::path running = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Unexpected(error_io(ec));
  return XlsWorker{running.parent_path() / "dubdesk", {"--read-xls"}};
}

std::size_t filled_rows(const ScriptRows& rows) {
  return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const ScriptRow& row) {
    return std::any_of(row.begin(), row.end(), [](const std::string& cell) { return !cell.empty(); });
  }));
}

}  // namespace

void use_xls_worker(std::optional<XlsWorker> chosen) { chosen_worker() = std::move(chosen); }

Status read_xls_sheets(std::string_view bytes, SheetPick& pick) {
  // The library sizes every sheet by the range it claims; refuse ranges it cannot afford
  // before a worker is started at all.
  if (auto affordable = check_xls_cell_budget(bytes); !affordable) return affordable;

  const Result<XlsWorker> reader = worker();
  if (!reader) return Unexpected(reader.error());
  const Result<std::string> answer = ask_xls_worker(*reader, bytes);
  if (!answer) return Unexpected(answer.error());
  Result<std::optional<ScriptRows>> rows = parse_xls_answer(*answer);
  if (!rows) return Unexpected(std::move(rows.error()));
  // The worker has chosen among the sheets already; its choice is the only one offered.
  if (*rows) {
    const std::size_t filled = filled_rows(**rows);
    pick.offer("", 0, filled, std::move(**rows));
  }
  return {};
}

}  // namespace dubdesk
