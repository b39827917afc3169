#pragma once
// Running the legacy-workbook worker: a child process that gets the workbook on its standard
// input and answers on its standard output, under a time limit and a size bound.
#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.hpp"

namespace dubdesk {

struct XlsWorker {
  std::filesystem::path program;
  std::vector<std::string> args;
  std::chrono::milliseconds time_limit{20000};
};

// Feeds `bytes` to the worker and gives its whole standard output once it has ended with
// exit code 0. "scriptImport.corrupt" when it is still running at its time limit (it is
// killed then), ends in any other way, or answers more than kXlsAnswerBytes; "internal" when
// it cannot be started.
Result<std::string> ask_xls_worker(const XlsWorker& worker, std::string_view bytes);

}  // namespace dubdesk
