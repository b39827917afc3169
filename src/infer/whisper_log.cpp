/*
 * Strips line ends, drops lines left empty, and logs the rest through one logger kept after first
 * use; level 5 goes to debug.
 */
#include "infer/whisper_log.hpp"

#include "core/diagnostics.hpp"

namespace dubdesk {

void whisper_log_line(int level, std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
  if (text.empty()) return;
  static const auto log = diagnostics("dubdesk::asr");
  const bool trouble = level == 3 || level == 4;
  log->log(trouble ? spdlog::level::warn : spdlog::level::debug, "{}", text);
}

}  // namespace dubdesk
