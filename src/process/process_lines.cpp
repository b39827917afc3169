/*
 * Picks the lines of a script that are to be processed, finds the take the session has chosen for
 * each, and sends a job's progress as a fraction.
 */
#include "process/process_lines.hpp"

#include <utility>

#include "core/files.hpp"
#include "core/json/json_member.hpp"

namespace dubdesk {

std::vector<Json> uncut_lines(const Json& script) {
  std::vector<Json> lines;
  const Json* list = json_member(script, "lines");
  if (list == nullptr || !list->is_array()) return lines;
  for (const Json& line : *list) {
    const Json* cut = json_member(line, "cut");
    // An absent or null `cut` keeps the line; any other value, even false, drops it.
    if (cut == nullptr || cut->is_null()) lines.push_back(line);
  }
  return lines;
}

std::optional<std::string> line_chosen_take(const std::filesystem::path& project,
                                            const Json& session, const Json& line) {
  const auto id = json_text_member(line, "id");
  if (!id) return std::nullopt;
  const Json* lines = json_member(session, "lines");
  const Json* state = lines != nullptr ? json_member(*lines, *id) : nullptr;
  auto star = state != nullptr ? json_text_member(*state, "star") : std::nullopt;
  // A chosen name whose file is gone counts as no choice.
  if (!star || !is_existing_file(project / "takes" / *star)) return std::nullopt;
  return star;
}

ProcessProgress::ProcessProgress(Emitter& emitter, std::string project, JobTicket ticket)
    : job_(emitter, std::move(project), std::string(kProcessJob), std::move(ticket)) {}

void ProcessProgress::operator()(std::uint64_t done, std::uint64_t total, std::string_view stage) {
  // With a total of 0 the job reports 1.0 rather than dividing by zero; 3 of 4 gives 0.75.
  job_.send(stage, total == 0 ? 1.0 : static_cast<double>(done) / static_cast<double>(total));
}

}  // namespace dubdesk
