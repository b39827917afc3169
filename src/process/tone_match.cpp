#include "process/tone_match.hpp"

#include <optional>
#include <unordered_map>

#include "core/files.hpp"
#include "core/json/json_member.hpp"
#include "process/cue_keys.hpp"
#include "process/process_context.hpp"
#include "process/take_updates.hpp"
#include "process/tone_analysis.hpp"
#include "takes/take_files.hpp"
#include "takes/take_records.hpp"

namespace dubdesk {

namespace {

// The script's lines by their text "id"; the later of two lines with one id counts.
Result<std::unordered_map<std::string, Json>> lines_by_id(const std::filesystem::path& project) {
  auto script = read_json_file(project / "script.json");
  if (!script) return Unexpected(std::move(script.error()));
  std::unordered_map<std::string, Json> lines;
  const Json* list = *script ? json_member(**script, "lines") : nullptr;
  if (list == nullptr || !list->is_array()) return lines;
  for (const Json& line : *list) {
    if (auto id = json_text_member(line, "id")) lines[*id] = line;
  }
  return lines;
}

std::optional<Tone> stored_tone(const Json& session, const std::string& take) {
  const Json* tone = take_entry_member(session, take, "tone");
  if (tone == nullptr) return std::nullopt;
  auto read = tone_from_value(*tone);
  if (!read) return std::nullopt;
  return std::move(*read);
}

}  // namespace

Result<std::map<std::string, std::vector<double>>> match_tones(
    const ProcessContext& context, const std::filesystem::path& project, Json& session,
    const std::vector<std::string>& takes) {
  std::map<std::string, std::vector<double>> result;
  if (recipe_param(context.recipe, "tone") <= 0) return result;
  const auto lines = lines_by_id(project);
  if (!lines) return Unexpected(lines.error());

  ToneMemo memo;
  std::vector<TakeUpdate> updates;
  for (const std::string& take : takes) {
    const auto name = parse_take_name(take);
    const auto found = name ? lines->find(std::string(name->line)) : lines->end();
    const Json line = found != lines->end() ? found->second : Json();
    std::optional<std::string> ref = take_tone_refs(session, line, take);
    if (ref && !is_existing_file(project / "takes" / *ref)) ref.reset();
    const std::optional<Tone> stored = stored_tone(session, take);

    std::vector<double> gains;
    if (!ref) {
      if (stored) updates.push_back({take, "tone", std::nullopt});
    } else if (stored && stored->v == 1 && stored->ref == *ref) {
      gains = stored->gains;
    } else {
      const auto own = analyse_tone(memo, context, project, take);
      if (!own) return Unexpected(own.error());
      const auto reference = analyse_tone(memo, context, project, *ref);
      if (!reference) return Unexpected(reference.error());
      if (own->valid && reference->valid) {
        ToneBands differences{};
        for (std::size_t j = 0; j < differences.size(); ++j) {
          differences[j] = reference->levels[j] - own->levels[j];
        }
        const ToneBands fitted = fit_tone_gains(differences);
        gains.assign(fitted.begin(), fitted.end());
      }
      updates.push_back({take, "tone", tone_to_value(Tone{1, *ref, gains})});
    }
    result[take] = std::move(gains);
  }
  if (auto applied = apply_take_updates(project, session, updates); !applied) {
    return Unexpected(std::move(applied.error()));
  }
  return result;
}

}  // namespace dubdesk
