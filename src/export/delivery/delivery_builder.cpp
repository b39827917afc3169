/*
 * Works out what a voice delivery will hold from a project's saved documents. prepare_delivery
 * claims the project, reads its cues and documents and walks the script's live lines once,
 * gathering clips, lines without a cue and raw takes; it compares each clip with the manifest
 * already in the destination and notes points to check. The claim moves into the PreparedDelivery
 * and is held as long as that lives. stems_package_plan shapes the same result as JSON and adds
 * lengths taken from the WAV headers. No audio is written here, but the destination folder is
 * made.
 */
#include "export/delivery/delivery_builder.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "audio_file/header_seconds.hpp"
#include "core/file_names.hpp"
#include "core/files.hpp"
#include "core/json/json_member.hpp"
#include "core/json/script_line_ids.hpp"
#include "core/time_stamp.hpp"
#include "core/utf8.hpp"
#include "core/utf8_text.hpp"
#include "export/delivery/delivery_inputs.hpp"
#include "export/delivery/file_name_template.hpp"
#include "export/export_folders.hpp"
#include "export/export_source.hpp"
#include "mix/cue_entry.hpp"
#include "process/cue_keys.hpp"
#include "process/processed_cues.hpp"
#include "process/voice_recipe.hpp"
#include "project/film_fps.hpp"
#include "project/project_lock.hpp"
#include "session/session_checks.hpp"
#include "session/session_document.hpp"
#include "takes/take_files.hpp"
#include "timecode/film_rate.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

namespace {

constexpr double kRate = 48000.0;

// Gives a missing text as an empty one; where the difference matters, as for "roleId" and "title",
// json_text_member is called directly.
std::string text_of(const Json& object, std::string_view key) {
  auto text = json_text_member(object, key);
  return text ? std::move(*text) : std::string();
}

// The shared null lets lookups be nested without a check at each level. The result refers into
// `object`, so `object` must outlive it.
const Json& member_or_null(const Json& object, std::string_view key) {
  static const Json kNull;
  const Json* value = json_member(object, key);
  return value ? *value : kNull;
}

// Only presence counts: a member holding false or 0 is set, one holding null is not.
bool is_set(const Json& object, std::string_view key) {
  const Json* value = json_member(object, key);
  return value && !value->is_null();
}

// Without U+0301, each line trimmed, empty lines dropped.
std::string clean_text(std::string_view text) {
  std::string without;
  // No step in the loop head: next_char moves `at` past the character it returns. U+0301 is the
  // combining acute accent.
  for (std::size_t at = 0; at < text.size();) {
    const char32_t c = next_char(text, at);
    if (c != 0x301) append_utf8(without, c);
  }
  std::string out;
  std::size_t begin = 0;
  // For the last line `end` is the text's size, so `begin` becomes size + 1 and the loop stops. "
  // a ", an empty line and " b" come out as "a" and "b" on two lines.
  while (begin <= without.size()) {
    std::size_t end = without.find('\n', begin);
    if (end == std::string::npos) end = without.size();
    const std::string_view piece = trim_white_space(std::string_view(without).substr(begin, end - begin));
    if (!piece.empty()) {
      if (!out.empty()) out += '\n';
      out += piece;
    }
    begin = end + 1;
  }
  return out;
}

// An item that is missing, not an integer or too large for a signed 64-bit number gives 0. The
// JSON type counts unsigned numbers as integers too, so they are told apart to get the range
// check.
std::int64_t pair_item(const Json& list, std::size_t index) {
  if (list.size() <= index) return 0;
  const Json& item = list[index];
  if (item.is_number_integer() && !item.is_number_unsigned()) return item.get<std::int64_t>();
  if (item.is_number_unsigned() &&
      item.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
    return static_cast<std::int64_t>(item.get<std::uint64_t>());
  }
  return 0;
}

// A short list is filled up with zeros: [5] gives {5, 0}.
std::pair<std::int64_t, std::int64_t> integer_pair(const Json& value) {
  if (!value.is_array()) return {0, 0};
  return {pair_item(value, 0), pair_item(value, 1)};
}

// round(seconds × 48000), half away from zero, saturated; 0 for NaN.
std::int64_t seconds_to_samples(double seconds) {
  const double samples = std::round(seconds * kRate);
  if (std::isnan(samples)) return 0;
  // This constant is 2^63, which a double holds exactly while the largest int64 does not fit one.
  // Hence >= rather than >: casting 2^63 itself would be undefined. Infinity is caught here as
  // well.
  if (samples >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (samples <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(samples);
}

// JSON has no form for infinity or NaN, so these become null. 1.23456 gives 1.235.
Json millis(double seconds) {
  if (!std::isfinite(seconds)) return nullptr;
  return std::round(seconds * 1000.0) / 1000.0;
}

double delivered_seconds(const fs::path& file, std::int64_t start) {
  const double whole = wav_header_seconds(file).seconds;
  const double skipped = start < 0 ? -static_cast<double>(start) / kRate : 0.0;
  return std::max(whole - skipped, 0.0);
}

// The digits of the take number as the file name writes them ("t03" stays "03"), so
// that two takes whose numbers differ only by leading zeros get two raw files.
std::string_view take_digits(std::string_view name) {
  // Searches from the end because the line id may itself contain "-t"; the last 4 characters are
  // the extension. "a-t1-t03.wav" has its last "-t" at 4, which leaves "03". The name must have
  // passed parse_take_name, as those in raw_take_index have.
  const std::size_t at = name.rfind("-t");
  return name.substr(at + 2, name.size() - at - 2 - 4);
}

struct RawEntry {
  std::string file;
  std::uint32_t number;
};

// Take files by line id, for the option `raw`; an unreadable folder gives none.
std::unordered_map<std::string, std::vector<RawEntry>> raw_take_index(const fs::path& takes) {
  std::unordered_map<std::string, std::vector<RawEntry>> index;
  std::error_code ec;
  // An error part way ends the loop as well; the takes found until then are kept.
  for (fs::directory_iterator it(takes, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = utf8_lossy(it->path().filename().native());
    const auto parsed = parse_take_name(name);
    if (!parsed) continue;
    // The parsed line may refer into `name`, so it is copied, and the number read, before `name`
    // is moved.
    std::string line(parsed->line);
    const std::uint32_t number = parsed->number;
    index[std::move(line)].push_back(RawEntry{std::move(name), number});
  }
  return index;
}

RawTake raw_take(const RawEntry& entry, std::string_view line_id,
                 const std::optional<ScriptRole>& role, const Json& session) {
  // The session keeps a line's state under the line id but a take's data under the take's file
  // name.
  const Json& line_state = member_or_null(member_or_null(session, "lines"), line_id);
  const Json& meta = member_or_null(member_or_null(session, "takes"), entry.file);
  RawTake take;
  take.line = std::string(line_id);
  take.role = role;
  take.file = entry.file;
  take.chosen = text_of(line_state, "star") == entry.file;
  take.comp = text_of(meta, "kind") == "comp";
  const Json& rating = member_or_null(meta, "rating");
  if (rating.is_number_unsigned()) take.rating = rating.get<std::uint64_t>();
  const Json& film_start = member_or_null(meta, "filmStart");
  // Without a "clock" a film start is not used: `start` stays empty and the plan marks the take as
  // "unplaced".
  if (is_set(meta, "clock") && film_start.is_number()) take.start = seconds_to_samples(film_start.get<double>());
  std::string note = clean_text(text_of(meta, "note"));
  // clean_text keeps the breaks between lines; a raw take's note has to be a single line.
  std::replace(note.begin(), note.end(), '\n', ' ');
  take.note = std::move(note);
  const std::string folder = role ? role->id : "_";
  const std::string prefix = role ? role->id + "_" : std::string();
  // Line "12" of role "r1", take "03" and not chosen, gives "raw/r1/alt/r1_12_t03.wav"; chosen and
  // without a role it gives "raw/_/12_t03.wav".
  take.path = "raw/" + folder + "/" + (take.chosen ? "" : "alt/") + prefix + take.line + "_t" +
              std::string(take_digits(entry.file)) + ".wav";
  return take;
}

// After read_documents a missing project.json is null, a missing film.json an empty object and a
// missing session the value of a default Session. A missing script.json is an error instead.
struct Documents {
  Json project;
  Json script;
  Json film;
  Json session;
};

Result<Documents> read_documents(const fs::path& folder) {
  // Held until the function returns, so that the documents are all read under one lock.
  auto lock = lock_project(folder);
  if (!lock) return Unexpected(std::move(lock.error()));
  auto project = read_json_file(folder / "project.json");
  if (!project) return Unexpected(std::move(project.error()));
  auto script = read_json_file(folder / "script.json");
  if (!script) return Unexpected(std::move(script.error()));
  if (!*script) return Unexpected(error_new(ErrorCode::ProjectFileMissing).with_string("file", "script.json"));
  auto film = read_json_file(folder / "film.json");
  if (!film) return Unexpected(std::move(film.error()));
  auto stored = read_session(folder / "session.json");
  if (!stored) return Unexpected(std::move(stored.error()));
  Session session = *stored ? std::move(**stored) : Session{};
  // Checked against the script's line ids and the takes folder before it is turned into JSON, so
  // the code below works on a validated session.
  if (auto checked = validate_session(session, script_line_ids(**script), folder / "takes"); !checked) {
    return Unexpected(std::move(checked.error()));
  }
  return Documents{*project ? std::move(**project) : Json(nullptr), std::move(**script),
                   *film ? std::move(**film) : Json::object(), session_to_value(session)};
}

// The previous delivery's manifest in the destination; null for none or an unusable one.
Json previous_manifest(const fs::path& destination) {
  auto read = read_json_file(destination / "manifest.json");
  // A manifest that cannot be read is no error: the delivery then counts from revision 1 again.
  if (!read || !*read || !(*read)->is_object()) return nullptr;
  return std::move(**read);
}

}  // namespace

Result<PreparedDelivery> prepare_delivery(Studio& studio, std::string_view id,
                                          const fs::path& destination,
                                          const PackageOptions& options) {
  auto claimed = claim_export_project(studio, id);
  if (!claimed) return Unexpected(std::move(claimed).error());
  const fs::path& folder = claimed->folder;
  auto cues = read_cues(folder);
  if (!cues) return Unexpected(std::move(cues.error()));
  // The same error as at the end of the line loop: there, cues exist but none belongs to a live
  // line.
  if (!*cues) return Unexpected(error_new(ErrorCode::DeliveryNotProcessed));
  auto documents = read_documents(folder);
  if (!documents) return Unexpected(std::move(documents.error()));

  // Only the claim is moved out of `claimed`; `folder` still refers to the path inside it.
  PreparedDelivery out{std::move(claimed->claim)};
  out.project_folder = folder;
  out.destination = destination;
  out.project = std::move(documents->project);
  out.script = std::move(documents->script);
  out.cues = std::move(**cues);
  const Json& session = documents->session;
  out.fps = film_fps(documents->film, out.script);
  const Recipe recipe = migrate_recipe(member_or_null(session, "fx"));
  out.timecode = read_film_rate(documents->film);
  out.origin_offset = origin_offset_samples(out.timecode);

  auto roles = read_script_roles(out.script);
  if (!roles) return Unexpected(std::move(roles.error()));
  out.roles = std::move(*roles);
  // The index points into out.cues, so it is built once the cues are in their final place, and
  // they must not change while it is in use.
  const CueIndex cue_index = index_cues_by_line(out.cues);
  out.created = utc_timestamp();

  const Json previous = previous_manifest(destination);
  const Json& previous_rev = member_or_null(previous, "rev");
  // A previous revision of 4 gives 5; one that is missing, negative or not a number gives 1.
  out.revision = previous_rev.is_number_unsigned() ? previous_rev.get<std::uint64_t>() + 1 : 1;
  // Compares the timecode of the film's first sample as text. A clip's time reference depends on
  // that origin, so a moved origin matters even when the audio is the same.
  const bool same_origin =
      json_text_member(previous, "timecodeOrigin") == std::optional(format_timecode(out.timecode, 0));
  const PreviousClips previous_clips = index_previous_clips(member_or_null(previous, "clips"), same_origin);

  out.template_text = options.template_text ? *options.template_text : std::string(kDefaultTemplate);
  // The date part of the stamp without its dashes, YYYYMMDD, as offered to the file name template.
  std::string date = out.created.substr(0, 10);
  std::erase(date, '-');
  auto title_text = json_text_member(out.project, "title");
  const std::string title = title_text ? std::move(*title_text) : std::string(id);

  // The takes folder is listed only when raw takes are wanted; otherwise the index is empty and
  // the extract below finds nothing.
  auto raw_index = options.raw ? raw_take_index(folder / "takes")
                               : std::unordered_map<std::string, std::vector<RawEntry>>{};
  const fs::path processed = folder / "processed";

  for (const Json* line : live_lines(out.script)) {
    const std::string line_id = text_of(*line, "id");
    std::optional<ScriptRole> role;
    if (auto role_id = json_text_member(*line, "roleId")) {
      const auto found = out.roles.find(*role_id);
      // A role id that the script does not define stops the delivery, while a line without any
      // role id goes on and lands in the folder "_".
      if (found == out.roles.end()) {
        return Unexpected(error_new(ErrorCode::ScriptRoleUnknown)
                              .with_string("line", line_id)
                              .with_string("role", std::move(*role_id)));
      }
      role = found->second;
    }
    // Done before the cue is looked up, so a line that is listed as missing still delivers its raw
    // takes. Takes of lines that are no longer live stay in the index and are left out.
    if (auto raws = raw_index.extract(line_id)) {
      std::vector<RawEntry>& entries = raws.mapped();
      // A directory gives its entries in no fixed order. Names ending in "t03" and "t3" share the
      // number 3, so the file name settles their order.
      std::sort(entries.begin(), entries.end(), [](const RawEntry& a, const RawEntry& b) {
        return a.number != b.number ? a.number < b.number : a.file < b.file;
      });
      for (const RawEntry& entry : entries) out.raw_takes.push_back(raw_take(entry, line_id, role, session));
    }

    const auto found_cue = cue_index.find(line_id);
    if (found_cue == cue_index.end()) {
      // A line without a cue is reported but does not stop the delivery; a cue whose file is gone
      // does, just below.
      out.missing.push_back(line_id);
      continue;
    }
    const Json& cue = *found_cue->second;
    auto entry = cue_entry(cue);
    if (!entry) return Unexpected(std::move(entry.error()));
    if (!is_existing_file(processed / entry->file)) {
      return Unexpected(error_new(ErrorCode::DeliveryStemMissing).with_string("file", entry->file));
    }
    const std::string take = text_of(cue, "take");
    const auto take_name = parse_take_name(take);
    // Guards against a cue that names another line's take, whose audio would otherwise go out
    // under this line's name.
    if (!take_name || take_name->line != line_id) {
      return Unexpected(error_new(ErrorCode::DeliveryCueMismatch).with_string("line", line_id));
    }
    const TemplateFields fields{title, role ? &*role : nullptr, line_id, take_name->number,
                                out.revision, date};
    auto name = render_template(out.template_text, fields);
    if (!name) return Unexpected(std::move(name.error()));

    PlanFile file;
    file.line = line_id;
    file.role = role;
    file.take = take;
    file.cue_file = entry->file;
    file.start = entry->start;
    const std::string role_folder = role ? role->id : "_";
    file.path = "voices/" + role_folder + "/" + *name;
    // Unlike the name in "voices", which follows the template, this one is fixed by the line id.
    file.lines_path = "lines/" + role_folder + "/" + line_id + ".wav";
    file.text = clean_text(text_of(*line, "text"));
    file.window = integer_pair(member_or_null(*line, "window"));
    file.voice = integer_pair(member_or_null(cue, "voice"));
    const Json& lufs = member_or_null(cue, "lufs");
    if (lufs.is_number()) file.lufs = lufs.get<double>();
    file.inputs = text_of(cue, "inputs");

    const auto previous_clip = previous_clips.find(line_id);
    // Unchanged means that the same path held a clip made from the same inputs last time and that
    // the file is still there. A cue without an inputs key counts as changed, and so does a clip
    // renamed by a new template or a higher revision in its name.
    const bool eligible = !file.inputs.empty() && previous_clip != previous_clips.end() &&
                          previous_clip->second.file == file.path &&
                          previous_clip->second.inputs == file.inputs &&
                          is_existing_file(destination / file.path);
    file.changed = !eligible;
    // `changed` is reported whatever the options say; carrying the old file over also needs the
    // option `changed`.
    file.carried = options.changed && eligible;

    const Json& line_state = member_or_null(member_or_null(session, "lines"), line_id);
    const Json& meta = member_or_null(member_or_null(session, "takes"), take);
    const Json& star = member_or_null(line_state, "star");
    // A cue made from a take that is not the line's star gets "not_chosen" alone; whether it is
    // stale is asked only for the chosen take.
    if (!star.is_string() || star.get_ref<const std::string&>() != take) {
      file.qc.emplace_back("not_chosen");
    } else {
      // The key is computed anew from the present line, take, session, recipe, frame rate and room
      // tone, and compared with the one stored in the cue. A difference means that something
      // changed after processing; it is only noted, and the clip is delivered all the same.
      const std::string current =
          take_inputs(folder, *line, take, session, role_recipe(recipe, session, *line), out.fps,
                      room_tone_key(folder, session, *line));
      const Json& cue_inputs = member_or_null(cue, "inputs");
      if (!cue_inputs.is_string() || cue_inputs.get_ref<const std::string&>() != current) {
        file.qc.emplace_back("stale");
      }
    }
    const Json& peak = member_or_null(meta, "peak");
    // Exactly -1.0 still passes; only a higher peak is noted.
    if (peak.is_number() && peak.get<double>() > -1.0) file.qc.emplace_back("peak");
    if (is_set(meta, "beepLeak")) file.qc.emplace_back("beep_leak");
    // Has to be true itself, while "beepLeak" and "overrun" count with any value but null.
    if (member_or_null(meta, "syncWarn") == Json(true)) file.qc.emplace_back("sync_warn");
    if (is_set(cue, "overrun")) file.qc.emplace_back("overrun");
    // These are the clips that lose their beginning when they are written, as delivered_seconds
    // also reckons.
    if (file.start < 0) file.qc.emplace_back("before_film");
    out.files.push_back(std::move(file));
  }
  if (out.files.empty()) return Unexpected(error_new(ErrorCode::DeliveryNotProcessed));

  std::error_code ec;
  // Made only once there is something to deliver, so the failures above leave no empty folder
  // behind. outside_project then runs on a path that exists.
  fs::create_directories(destination, ec);
  if (auto made = folder_error(ec, destination); !made) return Unexpected(std::move(made.error()));
  if (auto outside = outside_project(destination, folder); !outside) {
    return Unexpected(std::move(outside.error()));
  }
  // Duplicates are passed on in the result, not refused here.
  out.duplicates = duplicate_names(out.files);
  return out;
}

// `prepared` holds the project's claim, so the project is free again when this returns; the JSON
// keeps nothing of it.
Result<Json> stems_package_plan(Studio& studio, std::string_view id, const fs::path& destination,
                                const PackageOptions& options) {
  auto prepared = prepare_delivery(studio, id, destination, options);
  if (!prepared) return Unexpected(std::move(prepared.error()));
  const fs::path processed = prepared->project_folder / "processed";
  const fs::path takes = prepared->project_folder / "takes";
  Json files = Json::array();
  for (const PlanFile& file : prepared->files) {
    // A loudness that is not finite is given as null, since JSON cannot hold it.
    const Json lufs = file.lufs && std::isfinite(*file.lufs) ? Json(*file.lufs) : Json(nullptr);
    files.push_back(Json{{"file", file.path},
                         {"cue", file.line},
                         {"seconds", millis(delivered_seconds(processed / file.cue_file, file.start))},
                         {"lufs", lufs},
                         {"qc", file.qc},
                         {"changed", file.changed},
                         {"carried", file.carried}});
    // A second entry made from the same cue file, with a start of 0 because nothing is cut from
    // it: for a 2 s file at -24000 the "voices" entry shows 1.5 s and this one 2 s. It is listed
    // as changed whatever the clip's state and is not carried over.
    if (options.lines) {
      files.push_back(Json{{"file", file.lines_path},
                           {"cue", file.line},
                           {"seconds", millis(delivered_seconds(processed / file.cue_file, 0))},
                           {"lufs", lufs},
                           {"qc", Json::array()},
                           {"changed", true},
                           {"carried", false}});
    }
  }
  // A take without a start is measured at its full length.
  for (const RawTake& take : prepared->raw_takes) {
    Json qc = Json::array();
    if (!take.start) qc.push_back("unplaced");
    else if (*take.start < 0) qc.push_back("before_film");
    files.push_back(Json{{"file", take.path},
                         {"cue", take.line},
                         {"seconds", millis(delivered_seconds(takes / take.file, take.start.value_or(0)))},
                         {"lufs", nullptr},
                         {"qc", std::move(qc)},
                         {"changed", true},
                         {"carried", false}});
  }
  Json replaces = Json::array();
  for (const std::string_view entry : kManagedEntries) {
    std::error_code ec;
    // symlink_status looks at the link itself, so a link whose target is gone is still listed as
    // something to be replaced.
    if (fs::exists(fs::symlink_status(destination / entry, ec))) replaces.push_back(entry);
  }
  return Json{{"dest", utf8_lossy(destination.native())},
              {"rev", prepared->revision},
              {"template", prepared->template_text},
              {"files", std::move(files)},
              {"duplicates", prepared->duplicates},
              {"missing", prepared->missing},
              {"replaces", std::move(replaces)}};
}

}  // namespace dubdesk
