#include "exchange/commands.hpp"

#include <string>
#include <utility>

#include "exchange/open_roles_package.hpp"
#include "library/studio.hpp"

namespace dubdesk {

void install_exchange(CommandTable& table) {
  table.blocking(
      "exchange_open",
      [](CommandEnv& env, std::string title, Studio& studio) -> Result<Json> {
        auto opened = exchange_open(env.app, studio, std::move(title));
        if (!opened) return Unexpected(std::move(opened).error());
        return *opened ? std::move(**opened) : Json(nullptr);
      },
      Arg<std::string>{"title"}, State<Studio>{"studio"});
}

}  // namespace dubdesk
