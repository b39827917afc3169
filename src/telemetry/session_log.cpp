/*
 * Keeps a short log in the shared core and gives it out as scrubbed text. log_line stores lines
 * trimmed but not redacted; session_log_text redacts them with the private values known at the
 * moment of the call. log_diagnostics_into feeds the diagnostics log into the same queue through
 * log_line.
 */
#include "telemetry/session_log.hpp"

#include <fmt/format.h>

#include <memory>
#include <vector>

#include "core/diagnostics.hpp"
#include "core/utf8_text.hpp"
#include "telemetry/scrub.hpp"

namespace dubdesk {
namespace {

constexpr std::size_t kMaxLines = 500;
constexpr std::size_t kMaxChars = 500;

}  // namespace

void log_line(const Telemetry& telemetry, std::string_view text) {
  if (!telemetry.core) return;
  auto log = telemetry.core->session_log.try_lock();
  if (!log) return;
  std::int64_t second = telemetry.core->clock() % 86400;
  // A clock before 1970 gives a negative remainder: -1 becomes 86399, shown as 23:59:59.
  if (second < 0) second += 86400;
  (*log)->push_back(fmt::format("{:02}:{:02}:{:02} {}", second / 3600, second % 3600 / 60,
                                second % 60, cut_chars(trim_white_space(text), kMaxChars)));
  while ((*log)->size() > kMaxLines) (*log)->pop_front();
}

std::string session_log_text(const Telemetry& telemetry) {
  if (!telemetry.core) return {};
  // A log whose private values cannot be known is not given at all.
  const auto values = private_values(*telemetry.core, true);
  if (!values) return {};
  std::vector<std::string> lines;
  // Copied so that the lock is free again before the scrubbing starts.
  if (auto log = telemetry.core->session_log.lock()) lines.assign((*log)->begin(), (*log)->end());
  constexpr std::size_t kLimit = 65536;
  std::vector<std::string> taken;
  std::size_t total = 0;
  for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
    std::string scrubbed = scrub(telemetry.core->home_paths, *line, *values);
    // The first line that does not fit ends the walk, even if an older one would fit, so the text
    // has no gap.
    if (total + scrubbed.size() >= kLimit) break;
    total += scrubbed.size() + 1;
    taken.push_back(std::move(scrubbed));
  }
  std::string out;
  for (auto line = taken.rbegin(); line != taken.rend(); ++line) {
    if (!out.empty()) out += '\n';
    out += *line;
  }
  return out;
}

void log_diagnostics_into(const Telemetry& telemetry) {
  if (!telemetry.core) {
    forward_diagnostics(nullptr);
    return;
  }
  // The weak pointer keeps the forwarder from holding the core alive; once the core is gone, lines
  // are ignored here.
  forward_diagnostics([core = std::weak_ptr<TelemetryCore>(telemetry.core)](std::string_view line) {
    if (auto live = core.lock()) log_line(Telemetry{std::move(live)}, line);
  });
}

}  // namespace dubdesk
