/*
 * Fills the command table with the mix commands: an entry pairs a command name with a handler and
 * with descriptors for the handler's parameters after the environment, in the same order. The
 * handlers hold almost no logic; they pass the shared Studio and the decoded arguments to one
 * function and adapt its result to a JSON answer. Functions that return a body go through
 * raw_answer, which also needs the environment, while the snapshot functions' results are handed
 * back as they come.
 */
#include "mix/commands.hpp"

#include <string>

#include "auto/auto_state.hpp"
#include "library/studio.hpp"
#include "mix/bed_audio.hpp"
#include "mix/bed_peaks.hpp"
#include "mix/mix_arg.hpp"
#include "mix/mix_snapshots.hpp"
#include "mix/voice_level.hpp"
#include "stems/separation_models.hpp"
#include "stems/stems_state.hpp"

namespace dubdesk {

void install_mix(CommandTable& table) {
  table.light(
      "set_voice_level",
      [](CommandEnv&, std::string id, double lufs, Studio& studio) -> Result<Json> {
        // The call has no value to report, so success becomes a null answer and a failure keeps
        // its error.
        return null_or_error(set_voice_level(studio, id, lufs));
      },
      Arg<std::string>{"id"}, Arg<double>{"lufs"}, State<Studio>{"studio"});
  table.blocking(
      "bed_audio",
      [](CommandEnv& env, std::string id, std::int64_t from, std::int64_t len, std::string layout,
         std::optional<Shape> shape, Studio& studio) -> Result<Json> {
        return raw_answer(env, bed_audio(studio, id, from, len, layout, shape));
      },
      Arg<std::string>{"id"}, Arg<std::int64_t>{"from"}, Arg<std::int64_t>{"len"},
      Arg<std::string>{"layout"}, Arg<std::optional<Shape>>{"shape"}, State<Studio>{"studio"});
  table.blocking(
      "bed_peaks",
      [](CommandEnv& env, std::string id, Studio& studio) -> Result<Json> {
        return raw_answer(env, bed_peaks(studio, id));
      },
      Arg<std::string>{"id"}, State<Studio>{"studio"});
  table.blocking(
      "mix_snapshots",
      [](CommandEnv&, std::string id, Studio& studio) { return mix_snapshots(studio, id); },
      Arg<std::string>{"id"}, State<Studio>{"studio"});
  table.blocking(
      "save_mix_snapshot",
      [](CommandEnv&, std::string id, std::string name, Json mix, Studio& studio) {
        // The mix stays plain Json here instead of being declared as a Mix argument, so
        // ArgDecoder<Mix> does not run for this command and a malformed mix reaches
        // save_mix_snapshot.
        return save_mix_snapshot(studio, id, name, mix);
      },
      Arg<std::string>{"id"}, Arg<std::string>{"name"}, Arg<Json>{"mix"}, State<Studio>{"studio"});
  table.blocking(
      "delete_mix_snapshot",
      [](CommandEnv&, std::string id, std::string snap, Studio& studio) {
        return delete_mix_snapshot(studio, id, snap);
      },
      Arg<std::string>{"id"}, Arg<std::string>{"snap"}, State<Studio>{"studio"});
  table.blocking(
      "separation_state",
      [](CommandEnv&, std::string id, Studio& studio, Auto& automation) -> Result<Json> {
        auto state = separation_state(studio, stems_catalogue(automation), id);
        // The error has to be passed on before the next line, which dereferences the result.
        if (!state) return Unexpected(std::move(state).error());
        return Json(separation_state_text(*state));
      },
      Arg<std::string>{"id"}, State<Studio>{"studio"}, State<Auto>{"auto"});
}

}  // namespace dubdesk
