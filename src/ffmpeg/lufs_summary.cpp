/*
 * Searches the text backwards, with `end` as the exclusive end of the current line, so that the
 * last readable summary line is found first.
 */
#include "ffmpeg/lufs_summary.hpp"

#include <cmath>

#include "core/utf8_text.hpp"
#include "ffmpeg/number_text.hpp"

namespace dubdesk {

bool valid_lufs(double value) { return std::isfinite(value) && value > -70.0; }

std::optional<double> parse_lufs_summary(std::string_view text) {
  std::size_t end = text.size();
  for (;;) {
    // At 0, `end - 1` would wrap to npos and search the whole text again, so a text starting with
    // a line break could loop forever.
    const std::size_t cut = end == 0 ? std::string_view::npos : text.find_last_of("\r\n", end - 1);
    const std::size_t begin = cut == std::string_view::npos ? 0 : cut + 1;
    const std::string_view line = trim_white_space(text.substr(begin, end - begin));
    if (line.starts_with("I:")) {
      const std::string_view rest = trim_white_space(line.substr(2));
      if (rest.ends_with("LUFS")) {
        // A number that does not read lets the search go on upwards.
        if (const auto value = read_float(trim_white_space(rest.substr(0, rest.size() - 4)))) {
          if (valid_lufs(*value)) return value;
          return std::nullopt;
        }
      }
    }
    if (cut == std::string_view::npos) return std::nullopt;
    end = cut;
  }
}

}  // namespace dubdesk
