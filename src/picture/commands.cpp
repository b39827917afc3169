#include "picture/commands.hpp"

#include <string>

#include "import/relink_original.hpp"
#include "library/studio.hpp"

namespace dubdesk {

void register_picture_commands(CommandTable& table) {
  table.blocking(
      "relink_original",
      [](CommandEnv& env, std::string id, std::string title, Studio& studio) -> Result<Json> {
        auto relinked = relink_original(studio, env.app.dialogs, std::move(title), id);
        if (!relinked) return Unexpected(std::move(relinked.error()));
        return Json(*relinked);
      },
      Arg<std::string>{"id"}, Arg<std::string>{"title"}, State<Studio>{"studio"});
}

}  // namespace dubdesk
