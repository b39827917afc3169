/*
 * Registers three blocking commands that make audio from stored takes, each a lambda that hands
 * its arguments and the Studio to one task. The lambdas only fit the argument order and the result
 * type.
 */
#include "session/edit_commands.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "library/studio.hpp"
#include "process/comp_take.hpp"
#include "process/edit_take.hpp"
#include "session/edit_preview.hpp"
#include "takes/take_record_args.hpp"

namespace dubdesk {

void register_edit_commands(CommandTable& table) {
  // The return type is spelled out because the two returns differ in type: the task's error, or
  // its path wrapped as JSON.
  table.blocking(
      "preview_edit",
      [](CommandEnv&, const std::string& id, const std::string& take,
         const std::vector<Edit>& edits, Studio& studio) -> Result<Json> {
        auto path = preview_edit_task(studio, id, take, edits);
        if (!path) return Unexpected(std::move(path.error()));
        return Json(std::move(*path));
      },
      Arg<std::string>{"id"}, Arg<std::string>{"take"}, Arg<std::vector<Edit>>{"edits"},
      State<Studio>{"studio"});
  // The origin is required here, while render_comp takes an optional one; only "to" may be empty.
  table.blocking(
      "render_edit",
      [](CommandEnv&, const std::string& id, const std::string& take,
         const std::vector<Edit>& edits, double origin, const std::optional<std::string>& to,
         Studio& studio) { return render_edit_task(studio, id, take, edits, origin, to); },
      Arg<std::string>{"id"}, Arg<std::string>{"take"}, Arg<std::vector<Edit>>{"edits"},
      Arg<double>{"origin"}, Arg<std::optional<std::string>>{"to"}, State<Studio>{"studio"});
  table.blocking(
      "render_comp",
      [](CommandEnv&, const std::string& id, const std::string& line, std::vector<Piece> recipe,
         std::optional<double> origin, std::vector<std::string> parts, Studio& studio) {
        // The task takes the origin ahead of the id, unlike the command's own order. The recipe
        // and parts arrive by value so that they can be moved on.
        return render_comp_task(studio, origin, id, line, std::move(recipe), std::move(parts));
      },
      Arg<std::string>{"id"}, Arg<std::string>{"line"}, Arg<std::vector<Piece>>{"recipe"},
      Arg<std::optional<double>>{"origin"}, Arg<std::vector<std::string>>{"parts"},
      State<Studio>{"studio"});
}

}  // namespace dubdesk
