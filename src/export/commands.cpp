#include "export/commands.hpp"

#include <optional>
#include <string>

#include "export/master_state.hpp"
#include "export/mix_manifest_command.hpp"
#include "library/studio.hpp"
#include "mix/mix_arg.hpp"

namespace dubdesk {

void install_export(CommandTable& table) {
  table.blocking(
      "master_state",
      [](CommandEnv&, std::string id, std::string profile, Studio& studio) -> Result<Json> {
        return master_state(studio, id, profile);
      },
      Arg<std::string>{"id"}, Arg<std::string>{"profile"}, State<Studio>{"studio"});
  table.blocking(
      "mix_manifest",
      [](CommandEnv&, std::string id, std::optional<Mix> mix, Studio& studio) -> Result<Json> {
        return mix_manifest(studio, id, std::move(mix));
      },
      Arg<std::string>{"id"}, Arg<std::optional<Mix>>{"mix"}, State<Studio>{"studio"});
}

}  // namespace dubdesk
