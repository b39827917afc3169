/*
 * Registers read_edl as a blocking command that passes its errors on and turns a cancelled dialog
 * into JSON null, so the caller can tell it from a failure.
 */
#include "edl/commands.hpp"

#include <string>
#include <utility>

#include "edl/read_edl.hpp"
#include "library/studio.hpp"

namespace dubdesk {

void install_edl(CommandTable& table) {
  table.blocking(
      "read_edl",
      [](CommandEnv& env, std::string id, std::string title, Studio& studio) -> Result<Json> {
        auto read = read_edl(studio, env.app.dialogs, id, std::move(title));
        if (!read) return Unexpected(std::move(read.error()));
        return *read ? std::move(**read) : Json(nullptr);
      },
      Arg<std::string>{"id"}, Arg<std::string>{"title"}, State<Studio>{"studio"});
}

}  // namespace dubdesk
