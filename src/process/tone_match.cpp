/*
 * Finds the tone gains of the takes in three passes: the first picks references and decides which
 * takes need a new analysis, the second runs those analyses on the workers, the third reuses
 * stored gains or fits new ones. Matches and analyses belong to their names by index, so the lists
 * must keep their order. Changed entries are collected and applied at the end, so an error in an
 * earlier pass leaves the session untouched.
 */
#include "process/tone_match.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include "core/files.hpp"
#include "core/ordered_work.hpp"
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

// None covers a missing entry and one that cannot be read; a take with a reference is then
// analysed as if never matched.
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
    const std::vector<std::string>& takes, std::size_t workers) {
  std::map<std::string, std::vector<double>> result;
  // With the module off nothing is read or written, so stored tones stay as they are.
  if (recipe_param(context.recipe, "tone") <= 0) return result;
  const auto lines = lines_by_id(project);
  if (!lines) return Unexpected(lines.error());

  struct Match {
    std::optional<std::string> ref;
    std::optional<Tone> stored;
    bool fit = false;  // analysed against the reference anew
  };
  std::vector<Match> matches;
  std::vector<std::string> analysed;  // each take to analyse once, in order of need
  const auto need = [&](const std::string& take) {
    if (std::find(analysed.begin(), analysed.end(), take) == analysed.end()) {
      analysed.push_back(take);
    }
  };
  for (const std::string& take : takes) {
    const auto name = parse_take_name(take);
    const auto found = name ? lines->find(std::string(name->line)) : lines->end();
    const Json line = found != lines->end() ? found->second : Json();
    Match match;
    match.ref = take_tone_refs(session, line, take);
    // A reference without a file counts as none, which later removes the stored tone too.
    if (match.ref && !is_existing_file(project / "takes" / *match.ref)) match.ref.reset();
    match.stored = stored_tone(session, take);
    // Stored gains serve again only with version 1 and an unchanged reference name.
    match.fit = match.ref && !(match.stored && match.stored->v == 1 && match.stored->ref == *match.ref);
    if (match.fit) {
      need(take);
      need(*match.ref);
    }
    matches.push_back(std::move(match));
  }

  std::vector<ToneAnalysis> analyses(analysed.size());
  // Each call writes its own slot of a vector sized beforehand, so the workers need no lock for
  // the results.
  if (auto done = run_ordered(analysed.size(), workers,
                              [&](std::size_t i) -> Status {
                                auto analysis = analyse_tone(context, project, analysed[i]);
                                if (!analysis) return Unexpected(std::move(analysis.error()));
                                analyses[i] = *analysis;
                                return {};
                              });
      !done) {
    return Unexpected(std::move(done.error()));
  }
  const auto analysis_of = [&](const std::string& take) -> const ToneAnalysis& {
    // Valid only for names passed to need; another name would index past the end.
    return analyses[std::find(analysed.begin(), analysed.end(), take) - analysed.begin()];
  };

  std::vector<TakeUpdate> updates;
  for (std::size_t i = 0; i < takes.size(); ++i) {
    const std::string& take = takes[i];
    const Match& match = matches[i];
    std::vector<double> gains;
    if (!match.ref) {
      // Without a reference the stored entry is removed, and the take still gets an empty result.
      if (match.stored) updates.push_back({take, "tone", std::nullopt});
    } else if (!match.fit) {
      gains = match.stored->gains;
    } else {
      const ToneAnalysis& own = analysis_of(take);
      const ToneAnalysis& reference = analysis_of(*match.ref);
      // If either take had too little speech the gains stay empty and are stored that way, so the
      // next run does not analyse the pair again.
      if (own.valid && reference.valid) {
        ToneBands differences{};
        for (std::size_t j = 0; j < differences.size(); ++j) {
          differences[j] = reference.levels[j] - own.levels[j];
        }
        const ToneBands fitted = fit_tone_gains(differences);
        gains.assign(fitted.begin(), fitted.end());
      }
      updates.push_back({take, "tone", tone_to_value(Tone{1, *match.ref, gains})});
    }
    result[take] = std::move(gains);
  }
  // One call carries the changes of all takes, so session.json is read and written once, or not at
  // all when nothing changed.
  if (auto applied = apply_take_updates(project, session, updates); !applied) {
    return Unexpected(std::move(applied.error()));
  }
  return result;
}

}  // namespace dubdesk
