/*
 * Registers picture_stills as a blocking command: the Arg and State entries follow the order of
 * the handler's parameters after env, and the stills' result is answered through raw_answer.
 */
#include "picture/commands.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include "library/studio.hpp"
#include "picture/stills.hpp"

namespace dubdesk {

void install_picture(CommandTable& table) {
  table.blocking(
      "picture_stills",
      [](CommandEnv& env, std::string id, std::vector<double> times, std::int64_t height,
         Studio& studio) -> Result<Json> {
        return raw_answer(env, picture_stills(studio, id, times, height));
      },
      Arg<std::string>{"id"}, Arg<std::vector<double>>{"times"}, Arg<std::int64_t>{"height"},
      State<Studio>{"studio"});
}

}  // namespace dubdesk
