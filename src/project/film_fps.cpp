/*
 * Takes the frame rate from the film, else from the script, else a default.
 */
#include "project/film_fps.hpp"

#include <optional>

#include "core/json/json_member.hpp"

namespace dubdesk {

double film_fps(const Json& film, const Json& script) {
  const auto fps_of = [](const Json& document) -> std::optional<double> {
    const Json* fps = json_member(document, "fps");
    if (fps == nullptr || !fps->is_number()) return std::nullopt;
    return fps->get<double>();
  };
  std::optional<double> fps = fps_of(film);
  if (!fps) fps = fps_of(script);
  // A film fps of 0 counts as found, so the result is 24 even when the script says 25.
  return fps && *fps > 0 ? *fps : 24.0;
}

}  // namespace dubdesk
