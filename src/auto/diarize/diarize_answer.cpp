/*
 * Turns the worker's text into speaker turns, all or nothing. The first line decides which form
 * the answer has; the rows after "ok" are then split into fields and converted, and one unreadable
 * row discards those already read. The failures share one error code and differ only in their
 * detail.
 */
#include "auto/diarize/diarize_answer.hpp"

#include <charconv>
#include <optional>
#include <string>

#include "ffmpeg/text_lines.hpp"

namespace dubdesk {
namespace {

AppError diarize_failure(std::string_view detail) {
  return error_new(ErrorCode::AutoDiarize).with_detail(detail);
}

std::optional<double> read_seconds(std::string_view field) {
  double value = 0;
  // from_chars ignores the locale and stops at the first character that does not fit, so the end
  // has to be checked as well: "1.5s" would otherwise read as 1.5.
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

// An optional "+", then decimal digits only, within 64 bits.
std::optional<std::uint64_t> read_speaker(std::string_view field) {
  // from_chars takes no plus sign, so one is removed first. "+7" reads as 7, while "++7" still
  // starts with a sign and is refused.
  if (field.starts_with('+')) field.remove_prefix(1);
  if (field.empty() || field.front() < '0' || field.front() > '9') return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), value);
  if (ec != std::errc() || end != field.data() + field.size()) return std::nullopt;
  return value;
}

std::optional<DiarizeSegment> read_row(std::string_view row) {
  std::vector<std::string_view> fields;
  // Each blank closes a field, so two in a row make an empty one: "0.5  1.2 3" gives four fields
  // and is refused.
  for (std::size_t blank; (blank = row.find(' ')) != std::string_view::npos;) {
    fields.push_back(row.substr(0, blank));
    row.remove_prefix(blank + 1);
  }
  fields.push_back(row);
  if (fields.size() != 3) return std::nullopt;
  const std::optional<double> start = read_seconds(fields[0]);
  const std::optional<double> end = read_seconds(fields[1]);
  const std::optional<std::uint64_t> speaker = read_speaker(fields[2]);
  if (!start || !end || !speaker) return std::nullopt;
  return DiarizeSegment{*start, *end, *speaker};
}

}  // namespace

Result<std::vector<DiarizeSegment>> parse_diarize_answer(std::string_view text) {
  const std::vector<std::string_view> lines = text_lines(text);
  if (lines.empty()) return Unexpected(diarize_failure("the child crashed"));
  if (lines.front().starts_with("err ")) return Unexpected(diarize_failure(lines.front().substr(4)));
  if (lines.front() != "ok") return Unexpected(diarize_failure("the child crashed"));
  std::vector<DiarizeSegment> segments;
  // The list of lines is not empty here, so the subtraction cannot wrap. An answer of "ok" alone
  // is a success with no turns.
  segments.reserve(lines.size() - 1);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const std::optional<DiarizeSegment> segment = read_row(lines[i]);
    if (!segment) return Unexpected(diarize_failure("unreadable answer"));
    segments.push_back(*segment);
  }
  return segments;
}

}  // namespace dubdesk
