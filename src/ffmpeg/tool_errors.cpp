/*
 * Condenses a tool's error output into one line of detail and builds the errors for failed runs
 * and failed starts. Both condensing functions keep the last lines that are not blank; the one for
 * failures also searches the whole output for a line ending in a system error text.
 */
#include "ffmpeg/tool_errors.hpp"

#include <string.h>

#include <algorithm>
#include <vector>

#include "core/utf8_text.hpp"
#include "ffmpeg/text_lines.hpp"

namespace dubdesk {
namespace {

// The system's texts for its error numbers, as the tool prints them after ": ".
const std::vector<std::string>& system_error_endings() {
  // Built once, on the first call. `strerrordesc_np` gives untranslated texts, so the locale does
  // not change the endings, and null for a number without a text, which is skipped.
  static const std::vector<std::string> endings = [] {
    std::vector<std::string> texts;
    for (int number = 1; number < 256; ++number) {
      if (const char* text = ::strerrordesc_np(number)) texts.push_back(std::string(": ") + text);
    }
    return texts;
  }();
  return endings;
}

bool names_system_error(std::string_view line) {
  const auto& endings = system_error_endings();
  return std::any_of(endings.begin(), endings.end(),
                     [line](const std::string& ending) { return line.ends_with(ending); });
}

// The last `n` lines that are not blank, in their order.
std::vector<std::string_view> tail_lines(const std::vector<std::string_view>& lines, std::size_t n) {
  std::vector<std::string_view> kept;
  // Walking from the end stops as soon as `n` lines are kept; the reversal below restores their
  // order.
  for (auto line = lines.rbegin(); line != lines.rend() && kept.size() < n; ++line) {
    if (!is_blank(*line)) kept.push_back(*line);
  }
  std::reverse(kept.begin(), kept.end());
  return kept;
}

std::string joined(const std::vector<std::string_view>& lines) {
  std::string text;
  for (const std::string_view line : lines) {
    if (!text.empty()) text += " \u00B7 ";
    text.append(line);
  }
  return text;
}

}  // namespace

std::string stderr_tail(std::string_view text, std::size_t n) {
  return joined(tail_lines(text_lines(text), n));
}

std::string failure_detail(std::string_view text, std::size_t n) {
  const std::vector<std::string_view> lines = text_lines(text);
  std::vector<std::string_view> kept = tail_lines(lines, n);
  if (std::none_of(kept.begin(), kept.end(), names_system_error)) {
    const auto cause = std::find_if(lines.begin(), lines.end(), names_system_error);
    // The cause comes on top of the tail, so the result can hold n + 1 lines: with n = 2, a cause
    // followed by lines B, C and D gives the cause, C and D. It cannot appear twice, as no kept
    // line names a system error here.
    if (cause != lines.end()) kept.insert(kept.begin(), *cause);
  }
  return joined(kept);
}

AppError error_ffmpeg_failed(std::string_view detail) {
  return error_new(ErrorCode::FfmpegFailed).with_detail(detail);
}

AppError error_ffmpeg_spawn(const std::error_code& ec) {
  return error_new(ErrorCode::FfmpegSpawn).with_detail(ec);
}

}  // namespace dubdesk
