/*
 * Turns each uncut line's chosen take into a cue and installs the finished set as the new
 * processed folder. process_project fills one JobState in a fixed order: documents, recipes,
 * worker count, a context for each distinct recipe, then the breaths and tones of each recipe's
 * takes. render_lines then runs process_line for several lines at once; these read the shared
 * state and write only their own LineOutcome, which the calling thread merges in line order. The
 * cues and their table are written to .processed-next, and the swap comes last, after a final
 * check of the ticket.
 */
#include "process/process_job.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fmt/format.h>
#include <map>
#include <memory>
#include <optional>
#include <span>

#include "core/diagnostics.hpp"
#include "core/files.hpp"
#include "core/json/json_member.hpp"
#include "core/json/number.hpp"
#include "core/json/writer.hpp"
#include "core/ordered_work.hpp"
#include "core/time_stamp.hpp"
#include "library/processed_recovery.hpp"
#include "process/breaths.hpp"
#include "process/cue_keys.hpp"
#include "process/cue_render.hpp"
#include "process/cue_table.hpp"
#include "process/line_workers.hpp"
#include "process/process_context.hpp"
#include "process/processed_install.hpp"
#include "process/room_tone_files.hpp"
#include "process/take_entry.hpp"
#include "process/take_updates.hpp"
#include "process/tone_match.hpp"
#include "project/film_fps.hpp"
#include "project/project_claim.hpp"
#include "project/project_dir.hpp"
#include "takes/take_meta_checks.hpp"

namespace dubdesk {

namespace {

using Contexts = std::map<std::string, std::unique_ptr<ProcessContext>>;

// A read document, or `missing` when the file does not exist.
Result<Json> read_document(const std::filesystem::path& path, Json missing) {
  auto value = read_json_file(path);
  if (!value) return Unexpected(std::move(value.error()));
  return *value ? std::move(**value) : std::move(missing);
}

// The fallback stands for a value that is no array, an array too short for `index`, and an entry
// that is not a number.
double number_member_or(const Json& value, std::size_t index, double fallback) {
  if (!value.is_array() || value.size() <= index || !value[index].is_number()) return fallback;
  return value[index].get<double>();
}

// The take's recorded film position when it has a clock: the cue is placed by picture.
std::optional<double> picture_start(const Json& session, const std::string& take) {
  const Json* clock = take_entry_member(session, take, "clock");
  const Json* start = take_entry_member(session, take, "filmStart");
  // A filmStart without a clock is ignored, so such a take is placed by its line's window instead.
  if (clock == nullptr || clock->is_null() || start == nullptr || !start->is_number()) {
    return std::nullopt;
  }
  return start->get<double>();
}

// What one run gathers, stage by stage. While lines are being rendered the workers only read it;
// log, cues, missing and role_fx are then changed by the calling thread alone, so a worker must
// not touch those four.
struct JobState {
  explicit JobState(JobTicket ticket) : ticket(std::move(ticket)) {}
  // Every run of the tool goes under it, and a stale one stops the run between lines.
  const JobTicket ticket;
  std::filesystem::path dir;
  double fps = 24;
  Json session;
  Recipe project_recipe;
  std::vector<Json> lines;
  // Parallel to `lines`: recipes[i] is the recipe of lines[i].
  std::vector<Recipe> recipes;
  // Keyed by recipe_key, so lines with the same recipe share one context.
  Contexts contexts;
  // Breaths and tones are keyed by the take's file name, as process_line looks them up by the
  // chosen take.
  std::map<std::string, std::vector<SampleRange>> breaths;
  std::map<std::string, std::vector<double>> tones;
  std::vector<std::string> log;
  std::size_t workers = 1;
  Json cues = Json::array();
  std::vector<std::string> missing;
  // Role id to recipe, only for roles whose recipe differs from the project's.
  Json role_fx = Json::object();
};

Status open_contexts(Studio& studio, JobState& job) {
  auto opened = open_process_context(studio, job.dir, job.project_recipe, job.ticket, job.log);
  if (!opened) return Unexpected(std::move(opened.error()));
  // The project's recipe goes in first, so only a line with a different key opens a further
  // context and writes a log line; later lines of that key find it here.
  job.contexts.emplace(recipe_key(job.project_recipe), std::move(*opened));
  for (std::size_t i = 0; i < job.lines.size(); ++i) {
    const std::string key = recipe_key(job.recipes[i]);
    if (job.contexts.contains(key)) continue;
    job.log.push_back("role " + json_text_member(job.lines[i], "roleId").value_or("") +
                      ": its own voice chain");
    auto context = open_process_context(studio, job.dir, job.recipes[i], job.ticket, job.log);
    if (!context) return Unexpected(std::move(context.error()));
    job.contexts.emplace(key, std::move(*context));
  }
  return {};
}

Status analyse_groups(JobState& job) {
  for (const auto& [key, context] : job.contexts) {
    // Each context analyses just the takes rendered with its recipe. No line may use the project's
    // recipe, in which case the list for that context is empty.
    const auto takes = recipe_group_takes(job.lines, job.recipes, key, job.dir, job.session);
    auto breaths = detect_breaths(*context, job.dir, job.session, takes, job.workers);
    if (!breaths) return Unexpected(std::move(breaths.error()));
    for (auto& [take, ranges] : *breaths) job.breaths[take] = std::move(ranges);
    auto tones = match_tones(*context, job.dir, job.session, takes, job.workers);
    if (!tones) return Unexpected(std::move(tones.error()));
    for (auto& [take, gains] : *tones) job.tones[take] = std::move(gains);
  }
  return {};
}

// What one line adds to the job, merged in line order.
struct LineOutcome {
  // Set for a line without a usable take; the other members then stay empty and the merge reads
  // only this one.
  bool missing = false;
  std::vector<std::string> log;
  Json record;
  std::optional<std::pair<std::string, Json>> role_fx;
};

// Steps of one line with a usable chosen take: render, place, fit, flag and record. Runs
// beside other lines: it reads the job and writes only its outcome.
Status process_line(const JobState& job, const ProcessContext& context, const Json& line,
                    const std::string& id, const std::string& star, const Recipe& recipe,
                    const std::filesystem::path& next, LineOutcome& outcome) {
  const auto out = next / (id + ".wav");
  const auto take = job.dir / "takes" / star;
  const auto breaths = take_entry(job.breaths, star);
  const auto gains = take_entry(job.tones, star);
  const std::string tone_key = room_tone_key(job.dir, job.session, line);
  auto render = render_cue(context, take, out, 1, breaths, gains);
  if (!render) return Unexpected(std::move(render.error()));

  const Json* window = json_member(line, "window");
  // The window is in film frames. Without an end it closes where it starts.
  const double ws = window != nullptr ? number_member_or(*window, 0, 0) : 0;
  const double we = window != nullptr ? number_member_or(*window, 1, ws) : ws;
  const Json* deadline = json_member(line, "deadline");
  std::optional<double> dl;
  if (deadline != nullptr && deadline->is_number()) dl = deadline->get<double>();
  const double fps = job.fps;
  const double wss = ws / fps;
  const std::optional<double> film_start = picture_start(job.session, star);
  // Both forms give the film second of the cue. By picture, second s of the take falls at
  // filmStart + s. By window, the voice's onset falls on the window's start: with a start of frame
  // 48 at 24 fps, an onset of 0.3 s and a head of 0.1 s, `at` is 2 - 0.2 = 1.8, and the onset
  // lands on 24 * (0.3 + 1.8 - 0.1) = 48.
  double at = film_start ? *film_start + render->head : wss - (render->onset - render->head);
  // Film frame of a moment of the take. It captures `at` and `render` by reference, so the same
  // call gives the new position once the fitted render has replaced both.
  const auto voice_frame = [&](double seconds) {
    return fps * (seconds + at - render->head);
  };
  double start = voice_frame(render->onset);
  double end = voice_frame(render->end);

  // The earlier of deadline and window end is what the voice is fitted to.
  const double limit = dl ? std::min(*dl, we) : we;
  const double fit = recipe_param(recipe, "fit");
  std::optional<double> tempo;
  if (end > limit && fit > 0) {
    const double most = 1 + fit / 100;
    // Speeds up just enough to end at the limit, but by no more than `fit` percent. A voice from
    // frame 100 to 160 with a limit of 150 needs 60 / 50 = 1.2: a fit of 25 allows it, a fit of 10
    // holds it at 1.1. When the voice starts at or after the limit the division would have a zero
    // or negative divisor, so the most allowed is taken.
    const double t = start < limit ? std::min((end - start) / (limit - start), most) : most;
    // Rounded to four decimals; an overshoot so small that it rounds to 1 costs no second render.
    const double rounded = std::floor(t * 10000 + 0.5) / 10000;
    if (rounded != 1) tempo = rounded;
  }
  if (tempo) {
    const double onset_before = render->onset;
    // Renders again from the take itself, to the same output path, with the breaths and gains
    // found for the untempoed take.
    auto fitted = render_cue(context, take, out, *tempo, breaths, gains);
    if (!fitted) return Unexpected(std::move(fitted.error()));
    render = std::move(fitted);
    // The tempo moves the onset within the take. Adding the difference keeps the voice starting on
    // the same film frame as before the fit, so only its end moves.
    at = film_start ? *film_start + render->head + (onset_before - render->onset)
                    : wss - (render->onset - render->head);
    outcome.log.push_back(id + ": fitted to the window, tempo \u00d7" + plain_number_text(*tempo));
    start = voice_frame(render->onset);
    end = voice_frame(render->end);
  }

  CueQuantities cue;
  // Measured after the fit, in frames. Passing the deadline is reported in place of passing the
  // window, and part of a frame counts as a whole one: an end at 152.3 with a deadline of 150
  // gives 3.
  if (dl && end > *dl) {
    cue.overrun.push_back({"deadline", std::ceil(end - *dl), *dl});
  } else if (end > we) {
    cue.overrun.push_back({"long", std::ceil(end - we), std::nullopt});
  }
  // Starting up to two frames early is tolerated. This can stand beside a deadline or long entry.
  if (ws - 2 > start) cue.overrun.push_back({"early", std::round(ws - start), std::nullopt});
  cue.line = id;
  cue.take = star;
  cue.fps = fps;
  // `at`, `head` and `length` are seconds, while the voice and window positions are frames.
  cue.at = at;
  cue.head = render->head;
  cue.length = render->length;
  cue.lufs = render->lufs;
  cue.voice_start = start;
  cue.voice_end = end;
  cue.window_start = ws;
  cue.window_end = we;
  cue.picture = film_start.has_value();
  cue.inputs = take_inputs(job.dir, line, star, job.session, recipe, fps, tone_key);
  cue.fx_hash = recipe_hash(recipe);
  if (!(recipe == job.project_recipe)) {
    const Json* role = json_member(line, "roleId");
    cue.role = role != nullptr ? *role : Json();
    outcome.role_fx.emplace(json_text_member(line, "roleId").value_or(""), recipe_to_json(recipe));
  }
  cue.fit = tempo;
  Json record = cue_record(cue);
  if (const auto flags = record.find("overrun"); flags != record.end()) {
    outcome.log.push_back(id + ": off the window " +
                      json_text(*flags, JsonLayout::Compact).value_or("[]"));
  }
  outcome.log.push_back(id + " \u2190 " + star + "  " + fmt::format("{:.2f}", render->length) +
                    " s  " + (render->lufs ? fmt::format("{:.1f}", *render->lufs) : "?") +
                    " LUFS");
  outcome.record = std::move(record);
  return {};
}


// The line's chosen take when it is a take of the line and its file exists; else empty.
std::string usable_star(const JobState& job, const std::string& line_id) {
  const Json* states = json_member(job.session, "lines");
  const Json* state = states != nullptr ? json_member(*states, line_id) : nullptr;
  std::string star =
      state != nullptr ? json_text_member(*state, "star").value_or("") : std::string();
  // The name is checked before a path is built from it, so the disk is asked only about takes of
  // this line.
  if (!is_take_of_line(star, line_id) || !is_existing_file(job.dir / "takes" / star)) return {};
  return star;
}

// The bytes of the largest chosen take among the lines.
std::uint64_t largest_take(const JobState& job) {
  std::uint64_t largest = 0;
  for (const Json& line : job.lines) {
    const std::string star = usable_star(job, json_text_member(line, "id").value_or(""));
    std::error_code ec;
    const auto size = star.empty() ? 0 : std::filesystem::file_size(job.dir / "takes" / star, ec);
    // A failed file_size returns the largest value its type holds, which would win the comparison,
    // so a size with an error is left out.
    if (!ec) largest = std::max<std::uint64_t>(largest, size);
  }
  return largest;
}

// Every line rendered, up to `workers` at once, into `next`; the progress, the cues, the
// log and the missing ids as a run of one line after another gives them, in line order.
Status render_lines(JobState& job, ProcessProgress& progress, const std::filesystem::path& next) {
  const std::size_t count = job.lines.size();
  std::vector<std::string> ids(count);
  std::vector<std::string> stars(count);
  // The room tones are chosen in line order before the renders, as each context measures
  // a file once: the line's own render then reads only its copy.
  std::vector<std::optional<RoomToneLevel>> tones(count);
  std::optional<std::pair<std::size_t, AppError>> tone_failure;
  for (std::size_t i = 0; i < count && !tone_failure; ++i) {
    ids[i] = json_text_member(job.lines[i], "id").value_or("");
    stars[i] = usable_star(job, ids[i]);
    if (stars[i].empty()) continue;
    ProcessContext& context = *job.contexts.at(recipe_key(job.recipes[i]));
    const auto room_tone = line_room_tone(job.dir, job.session, job.lines[i]);
    if (auto selected = select_room_tone(context, room_tone); !selected) {
      tone_failure.emplace(i, std::move(selected.error()));
    } else {
      // Copied at once: the next line with the same recipe replaces the context's room tone.
      tones[i] = context.room_tone;
    }
  }

  // Sized before the work starts, so each worker writes its own element and none of them moves.
  std::vector<LineOutcome> outcomes(count);
  const auto render = [&](std::size_t i) -> Status {
    if (stars[i].empty()) {
      outcomes[i].missing = true;
      return {};
    }
    // The failure is reported in its line's turn, after the earlier lines have been merged, as a
    // sequential run would do.
    if (tone_failure && tone_failure->first == i) return Unexpected(tone_failure->second);
    if (auto checked = job.ticket.check(); !checked) return checked;
    const ProcessContext& shared = *job.contexts.at(recipe_key(job.recipes[i]));
    // The index in the name gives each line a folder of its own, even where ids repeat.
    auto context = line_context(shared, tones[i], "line-" + std::to_string(i));
    if (!context) return Unexpected(std::move(context.error()));
    return process_line(job, **context, job.lines[i], ids[i], stars[i], job.recipes[i], next,
                        outcomes[i]);
  };
  // The selection loop stopped at a failing line, so ids and stars behind it are unfilled and
  // those lines must not be started.
  const std::size_t lines = tone_failure ? tone_failure->first + 1 : count;
  // Declared after all that `render` captures, so an early return destroys it before them.
  OrderedWork work(lines, job.workers, render);
  for (std::size_t i = 0; i < count; ++i) {
    if (auto checked = job.ticket.check(); !checked) return checked;
    progress(i, count, ids[i]);
    // outcomes[i] may be read only once this wait has succeeded.
    if (auto done = work.wait(i); !done) return done;
    LineOutcome& outcome = outcomes[i];
    if (outcome.missing) {
      job.missing.push_back(ids[i]);
      continue;
    }
    for (auto& text : outcome.log) job.log.push_back(std::move(text));
    if (outcome.role_fx) job.role_fx[outcome.role_fx->first] = std::move(outcome.role_fx->second);
    job.cues.push_back(std::move(outcome.record));
  }
  return {};
}

}  // namespace

std::vector<Recipe> line_recipes(const std::vector<Json>& lines, const Recipe& project,
                                 const Json& session) {
  std::vector<Recipe> recipes;
  // Lines without a take get a recipe too, which keeps the indexes equal to those of `lines`.
  for (const Json& line : lines) recipes.push_back(role_recipe(project, session, line));
  return recipes;
}

std::vector<std::string> recipe_group_takes(const std::vector<Json>& lines,
                                            const std::vector<Recipe>& recipes,
                                            const std::string& key,
                                            const std::filesystem::path& project,
                                            const Json& session) {
  std::vector<std::string> takes;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // `recipes` must be at least as long as `lines`; the index is not checked.
    if (recipe_key(recipes[i]) != key) continue;
    auto take = line_chosen_take(project, session, lines[i]);
    // Only takes of their own line are rendered, so only they are analysed: a name from
    // session.json never reaches outside the takes folder.
    if (take && is_take_of_line(*take, json_text_member(lines[i], "id").value_or(""))) {
      takes.push_back(std::move(*take));
    }
  }
  return takes;
}

Result<Json> process_project(Studio& studio, std::string_view id, const Json& fx,
                             ProcessProgress& progress, std::optional<std::size_t> workers) {
  JobState job(progress.ticket());
  auto dir = project_dir(studio, id);
  if (!dir) return Unexpected(std::move(dir.error()));
  job.dir = std::move(*dir);
  // Claimed before the processed folder is recovered and before any document is read.
  auto claim = claim_project(studio, id);
  if (!claim) return Unexpected(std::move(claim.error()));
  if (auto recovered = recover_processed_folder(job.dir); !recovered) {
    return Unexpected(std::move(recovered.error()));
  }

  auto script = read_json_file(job.dir / "script.json");
  if (!script) return Unexpected(std::move(script.error()));
  // Only the script is required. A missing session reads as one without chosen takes, so all lines
  // end up in `missing`.
  if (!*script) {
    return Unexpected(error_new(ErrorCode::ProjectFileMissing).with_string("file", "script.json"));
  }
  auto film = read_document(job.dir / "film.json", Json::object());
  if (!film) return Unexpected(std::move(film.error()));
  auto session =
      read_document(job.dir / "session.json", Json{{"lines", Json::object()}, {"takes", Json::object()}});
  if (!session) return Unexpected(std::move(session.error()));
  job.session = std::move(*session);
  job.fps = film_fps(*film, **script);
  job.lines = uncut_lines(**script);
  auto recipe = project_recipe(job.dir, fx);
  if (!recipe) return Unexpected(std::move(recipe.error()));
  job.project_recipe = *recipe;
  job.recipes = line_recipes(job.lines, job.project_recipe, job.session);
  // A caller's number is used as given; otherwise it follows from the line count and the largest
  // take's bytes.
  job.workers = workers ? *workers : line_workers(job.lines.size(), largest_take(job));

  if (auto opened = open_contexts(studio, job); !opened) return Unexpected(opened.error());
  if (auto analysed = analyse_groups(job); !analysed) return Unexpected(analysed.error());

  const auto next = job.dir / ".processed-next";
  std::error_code ec;
  // Clears what an earlier unfinished run left, as its cues would otherwise be installed among the
  // new ones.
  std::filesystem::remove_all(next, ec);
  if (std::filesystem::create_directories(next, ec); ec) return Unexpected(error_io(ec));

  if (auto rendered = render_lines(job, progress, next); !rendered) {
    return Unexpected(std::move(rendered.error()));
  }
  const std::size_t count = job.lines.size();
  progress(count, count, "");
  const bool roles = !job.role_fx.empty();
  Json table = cue_table(job.project_recipe, utc_timestamp(), std::move(job.cues),
                         roles ? std::optional(std::move(job.role_fx)) : std::nullopt);
  if (auto written = write_json_pretty(next / "cues.json", table); !written) {
    return Unexpected(std::move(written.error()));
  }

  // The work folders lie inside "processed", so the contexts must remove them before that folder
  // is swapped.
  job.contexts.clear();
  // A cancel that came after the last render still keeps the old folder.
  if (auto checked = job.ticket.check(); !checked) return Unexpected(std::move(checked.error()));
  if (auto installed = install_processed(job.dir, next); !installed) {
    return Unexpected(std::move(installed.error()));
  }
  if (!job.missing.empty()) job.log.push_back("no chosen take: " + join_comma(job.missing));
  Json missing = Json::array();
  for (const auto& line_id : job.missing) missing.push_back(line_id);
  Json answer = Json::object();
  answer["cues"] = std::move(table);
  answer["missing"] = std::move(missing);
  answer["log"] = join_texts(job.log, "\n");
  return answer;
}

}  // namespace dubdesk
