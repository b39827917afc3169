/*
 * Registers set_timecode, whose handler hands its three strings to set_film_timecode and answers
 * with the stored label as a JSON string, or with the error.
 */
#include "timecode/commands.hpp"

#include <string>
#include <utility>

#include "library/studio.hpp"
#include "timecode/film_timecode.hpp"

namespace dubdesk {

void install_timecode(CommandTable& table) {
  // The Arg and State entries follow the order of the handler's parameters after CommandEnv.
  table.light(
      "set_timecode",
      [](CommandEnv&, std::string id, std::string origin, std::string display,
         Studio& studio) -> Result<Json> {
        auto label = set_film_timecode(studio, id, origin, display);
        if (!label) return Unexpected(std::move(label.error()));
        return Json(std::move(*label));
      },
      Arg<std::string>{"id"}, Arg<std::string>{"origin"}, Arg<std::string>{"display"},
      State<Studio>{"studio"});
}

}  // namespace dubdesk
