/*
 * Answers a preview request by hashing the recipe, the take and its tone reference into cache file
 * names and rendering only what is missing or outdated. A request stores its generation, waits for
 * the project guard, and then does recovery, cache look-ups, renders and session updates in that
 * order under the one claim. Breath ranges feed both the removal render and the voice chain, tone
 * gains only the chain. The processed and raw renders are built in the work folder and then moved
 * into place.
 */
#include "process/take_preview.hpp"

#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "core/commit.hpp"
#include "core/digest.hpp"
#include "core/file_stamp.hpp"
#include "core/files.hpp"
#include "core/json/json_member.hpp"
#include "core/json/number.hpp"
#include "library/processed_recovery.hpp"
#include "process/breaths.hpp"
#include "process/cue_keys.hpp"
#include "process/level_render.hpp"
#include "process/preview_cache.hpp"
#include "process/process_context.hpp"
#include "process/room_tone_files.hpp"
#include "process/take_entry.hpp"
#include "process/take_updates.hpp"
#include "process/tone_match.hpp"
#include "process/voice_render.hpp"
#include "project/project_dir.hpp"
#include "project/project_guard_wait.hpp"
#include "render/render_plan.hpp"
#include "takes/take_files.hpp"
#include "takes/take_records.hpp"

namespace dubdesk {

namespace {

namespace fs = std::filesystem;

// The text of a recipe's noise mode and model, as its JSON form writes them.
std::string noise_text(const Json& recipe, std::string_view key) {
  const Json* noise = json_member(recipe, "noise");
  const Json* value = key == "model" ? json_member(recipe, "model")
                      : noise != nullptr ? json_member(*noise, key)
                                         : nullptr;
  if (value == nullptr) return "";
  return value->is_string() ? value->get<std::string>() : value->dump();
}

// Keeps a missing reference apart from a name: none gives None, while the name a"b.wav gives
// Some("a\"b.wav").
std::string quoted_reference(const std::optional<std::string>& ref) {
  if (!ref) return "None";
  std::string text = "Some(\"";
  for (const char c : *ref) {
    if (c == '\\' || c == '"') text += '\\';
    text += c;
  }
  return text + "\")";
}

std::string removal_key(const Recipe& recipe, const fs::path& take, const std::string& tone) {
  const Json form = recipe_to_json(recipe);
  // Leaves out the recipe's "tone", so a change of that alone finds the same removal file again.
  return fmt::format("vo-process v5|{}|{}|{}|{}|{}|{}|1|{}|{}", noise_text(form, "mode"),
                     plain_number_text(recipe.amount), noise_text(form, "model"),
                     plain_number_text(recipe_param(recipe, "click")),
                     plain_number_text(recipe_param(recipe, "plosive")),
                     plain_number_text(recipe_param(recipe, "breath")), file_stamp(take), tone);
}

// None stands for no entry, an unreadable one or a version other than 1. Given a reference,
// match_tones fits anew in the same cases, so the two tests must stay in step.
std::optional<std::string> stored_tone_reference(const Json& session, std::string_view take) {
  const Json* value = take_entry_member(session, take, "tone");
  if (value == nullptr) return std::nullopt;
  const auto tone = tone_from_value(*value);
  if (!tone || tone->v != 1) return std::nullopt;
  return tone->ref;
}

Json script_line(const Json& script, std::string_view line_id) {
  const Json* lines = json_member(script, "lines");
  if (lines == nullptr || !lines->is_array()) return Json();
  for (const Json& line : *lines) {
    if (json_text_member(line, "id") == line_id) return line;
  }
  return Json();
}

// Equal times count as fresh. An error on either file counts as stale, so the caller renders
// again; the first error is tested before the second call overwrites ec.
bool is_fresh_render(const fs::path& render, const fs::path& source) {
  std::error_code ec;
  const auto rendered = fs::last_write_time(render, ec);
  if (ec) return false;
  const auto written = fs::last_write_time(source, ec);
  return !ec && rendered >= written;
}

Status move_into_place(const fs::path& from, const fs::path& to) {
  if (auto committed = commit_file(from, to, Commit::Replace); !committed) {
    return Unexpected(error_io(committed.error()));
  }
  return {};
}

}  // namespace

// A failed exchange loads the current value into held and the test runs again. With 5 stored, 7 is
// written and 3 is not; if another thread stores 9 first, the call for 7 ends without writing.
void store_preview_generation(std::atomic<std::uint64_t>& cell, std::uint64_t generation) {
  std::uint64_t held = cell.load();
  while (held < generation && !cell.compare_exchange_weak(held, generation)) {
  }
}

Result<Json> render_preview_task(Studio& studio, std::string_view id, std::string_view take,
                                 const Json& fx, std::optional<std::uint64_t> generation) {
  auto found = project_dir(studio, id);
  if (!found) return Unexpected(std::move(found.error()));
  const fs::path folder = std::move(*found);
  const auto name = parse_take_name(take);
  const fs::path take_file = folder / "takes" / std::string(take);
  if (!name || !is_existing_file(take_file)) {
    return Unexpected(error_new(ErrorCode::TakeMissing).with_string("take", std::string(take)));
  }
  const std::string take_name(take);
  // Cuts a four-character extension: "a1.wav" gives "a1".
  const std::string stem = take_name.substr(0, take_name.size() - 4);

  std::optional<JobTicket> ticket;
  if (generation) {
    // Stored before the wait below, so an older request still waiting or rendering can already see
    // that it is outdated.
    store_preview_generation(*studio.preview_generation, *generation);
    ticket = JobTicket{studio.preview_generation, *generation};
  }
  auto claim = wait_for_project_guard(studio, id, ticket);
  if (!claim) return Unexpected(std::move(claim.error()));
  if (auto recovered = recover_processed_folder(folder); !recovered) {
    return Unexpected(std::move(recovered.error()));
  }
  auto chosen = project_recipe(folder, fx);
  if (!chosen) return Unexpected(std::move(chosen.error()));
  const Recipe recipe = *chosen;
  const fs::path cache = preview_cache_dir(folder);
  const fs::path preview = cache.parent_path();
  std::error_code ec;
  if (fs::create_directories(cache, ec); ec) return Unexpected(error_io(ec));

  auto session_read = read_json_file(folder / "session.json");
  if (!session_read) return Unexpected(std::move(session_read.error()));
  // A read that gives no value becomes null JSON; only a read error ends the task.
  Json session = *session_read ? std::move(**session_read) : Json();
  auto script = read_json_file(folder / "script.json");
  if (!script) return Unexpected(std::move(script.error()));
  const Json line = *script ? script_line(**script, name->line) : Json();

  std::optional<std::string> ref;
  if (recipe_param(recipe, "tone") > 0) {
    ref = take_tone_refs(session, line, take_name);
    // A reference whose file is gone counts as none, as in match_tones, so the key and the gains
    // agree.
    if (ref && !is_existing_file(folder / "takes" / *ref)) ref.reset();
  }
  // Compares references rather than gains: a stored entry for another reference has to be replaced
  // even when the processed file is cached.
  const bool tone_stale =
      recipe_param(recipe, "tone") > 0 && stored_tone_reference(session, take_name) != ref;
  const std::string tone_key = room_tone_key(folder, session, line);
  // A changed recipe, take, room tone or reference gives another hash, so an old file is not
  // mistaken for the new result.
  const std::string fx_key = fmt::format("vo-process v5|{}|{}|{}|{}|1", recipe_key(recipe),
                                         file_stamp(take_file), tone_key, quoted_reference(ref));
  const std::string fx_name = stem + "." + sha1_hex(fx_key) + ".wav";
  const fs::path fx_file = cache / fx_name;
  const bool fx_cached = is_existing_file(fx_file);
  const fs::path raw_file = preview / (stem + ".raw.wav");
  // The raw file's name carries no hash, since the recipe's modules do not shape it, so its age
  // against the take decides.
  const bool raw_fresh = is_existing_file(raw_file) && is_fresh_render(raw_file, take_file);
  const bool removal_wanted =
      cleanup_filters(recipe, {}).has_value() || recipe_param(recipe, "breath") > 0;
  const std::string removal_name =
      stem + "." + sha1_hex(removal_key(recipe, take_file, tone_key)) + ".removed.wav";
  bool removal_present = removal_wanted && is_existing_file(cache / removal_name);

  std::vector<std::string> log;
  if (fx_cached) {
    touch_file(fx_file);
    log.push_back("preview " + stem + ": from the cache");
  }
  // One missing or outdated result is enough to open a context; inside, the renders and the tone
  // match test again whether they are needed.
  if (!fx_cached || !raw_fresh || (removal_wanted && !removal_present) || tone_stale) {
    auto opened = open_process_context(studio, folder, recipe, ticket, log);
    if (!opened) return Unexpected(std::move(opened.error()));
    ProcessContext& context = **opened;
    const fs::path& work = context.work_folder;
    if (auto selected = select_room_tone(context, line_room_tone(folder, session, line));
        !selected) {
      return Unexpected(std::move(selected.error()));
    }
    const auto breaths = detect_breaths(context, folder, session, {take_name});
    if (!breaths) return Unexpected(breaths.error());
    // A view into breaths, which must outlive both renders below.
    const auto ranges = take_entry(*breaths, take_name);
    if (removal_wanted && !removal_present) {
      const auto removed = render_removed(context, take_file, cache / removal_name, ranges);
      if (!removed) return Unexpected(removed.error());
      removal_present = *removed;
    }
    std::map<std::string, std::vector<double>> tones;
    // Also runs with a cached file when the stored tone is stale, because match_tones writes the
    // new entry to session.json.
    if (!fx_cached || tone_stale) {
      auto matched = match_tones(context, folder, session, {take_name});
      if (!matched) return Unexpected(std::move(matched.error()));
      tones = std::move(*matched);
    }
    if (!fx_cached) {
      const std::string chain = voice_chain_filter(recipe, 1, ranges,
                                                   take_entry(tones, take_name), context.forms);
      // Renders into the work folder first, so a failure or cancellation leaves no partial file
      // under the cached name.
      const auto rendered = render_voice(context, take_file, chain, "fx", work / "p.fx.wav");
      if (!rendered) return Unexpected(rendered.error());
      if (auto moved = move_into_place(work / "p.fx.wav", fx_file); !moved) {
        return Unexpected(std::move(moved.error()));
      }
      log.push_back(fmt::format("preview {}: take level {:+.1f} dB, with the modules {} LUFS",
                                stem, rendered->gain,
                                rendered->lufs ? fmt::format("{:.1f}", *rendered->lufs) : "?"));
      prune_preview_cache(cache);
    }
    if (!raw_fresh) {
      RenderPlan plan;
      plan.sources = {{take_file,
                       {},
                       FilterChain(Filter("aresample").arg("48000"))
                           .then(Filter("aformat").set("channel_layouts", "mono"))}};
      if (auto done = render_to_file(plan, {work / "raw.wav"}, context.runner()); !done) {
        return Unexpected(std::move(done.error()));
      }
      // The raw take skips the voice chain but not the levelling, so that only the processing
      // differs between the two previews.
      const auto level = render_level(context, work / "raw.wav", work / "p.raw.wav");
      if (!level) return Unexpected(level.error());
      if (auto moved = move_into_place(work / "p.raw.wav", raw_file); !moved) {
        return Unexpected(std::move(moved.error()));
      }
    }
  }

  Json answer = Json::object();
  // Paths are relative to the preview folder, so this prefix has to match the directory that
  // preview_cache_dir names.
  answer["fx"] = ".cache/" + fx_name;
  answer["raw"] = stem + ".raw.wav";
  answer["fxKey"] = recipe_to_json(recipe);
  // Speaks for the processed file alone; the raw or removed one may still have been rendered now.
  answer["cached"] = fx_cached;
  answer["ref"] = ref ? Json(*ref) : Json();
  answer["removed"] = removal_present ? Json(".cache/" + removal_name) : Json();
  answer["log"] = join_texts(log, "\n");
  return answer;
}

}  // namespace dubdesk
