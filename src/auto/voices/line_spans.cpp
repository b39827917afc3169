/*
 * Turns each line's frame window into seconds, keeping the order of the lines.
 */
#include "auto/voices/line_spans.hpp"

namespace dubdesk {

std::vector<LineSpan> line_spans(const std::vector<DraftLine>& lines, double fps) {
  std::vector<LineSpan> spans;
  spans.reserve(lines.size());
  for (const DraftLine& line : lines) {
    // At 24 fps a window of 48 to 60 becomes 2.0 to 2.5 s; fps must not be zero.
    spans.push_back({static_cast<double>(line.window[0]) / fps, static_cast<double>(line.window[1]) / fps});
  }
  return spans;
}

}  // namespace dubdesk
