#include "mix/commands.hpp"

#include <string>

#include "library/studio.hpp"
#include "mix/bed_audio.hpp"
#include "mix/voice_level.hpp"

namespace dubdesk {

void install_mix(CommandTable& table) {
  table.light(
      "set_voice_level",
      [](CommandEnv&, std::string id, double lufs, Studio& studio) -> Result<Json> {
        return null_or_error(set_voice_level(studio, id, lufs));
      },
      Arg<std::string>{"id"}, Arg<double>{"lufs"}, State<Studio>{"studio"});
  table.blocking(
      "bed_audio",
      [](CommandEnv& env, std::string id, std::int64_t from, std::int64_t len, std::string layout,
         std::optional<Json> shape, Studio& studio) -> Result<Json> {
        return raw_answer(env, bed_audio(studio, id, from, len, layout, shape.value_or(Json(nullptr))));
      },
      Arg<std::string>{"id"}, Arg<std::int64_t>{"from"}, Arg<std::int64_t>{"len"},
      Arg<std::string>{"layout"}, Arg<std::optional<Json>>{"shape"}, State<Studio>{"studio"});
}

}  // namespace dubdesk
