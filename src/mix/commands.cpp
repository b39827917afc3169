#include "mix/commands.hpp"

#include <string>

#include "library/studio.hpp"
#include "mix/voice_level.hpp"

namespace dubdesk {

void register_mix_commands(CommandTable& table) {
  table.light(
      "set_voice_level",
      [](CommandEnv&, std::string id, double lufs, Studio& studio) -> Result<Json> {
        return null_or_error(set_voice_level(studio, id, lufs));
      },
      Arg<std::string>{"id"}, Arg<double>{"lufs"}, State<Studio>{"studio"});
}

}  // namespace dubdesk
