/*
 * Creates projects that have no film. create_project optionally lets the user pick a script
 * document, then plan_created_project turns title, length and document into finished JSON without
 * writing anything, and store_created_project writes that plan into a staging folder and commits
 * it. The order matters: input is refused before a folder exists, and the library sees the project
 * only once all its files are written.
 */
#include "import/create_project.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <utility>

#include "core/files.hpp"
#include "core/time_stamp.hpp"
#include "core/utf8_text.hpp"
#include "import/film_document.hpp"
#include "library/project_record.hpp"
#include "project/project_id.hpp"
#include "session/script_checks.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t kMaxTitleChars = 120;
// Four hours, applied to the requested length and again to the length that the script's windows
// lead to.
constexpr double kMaxSeconds = 14400;
constexpr double kDefaultFps = 25;

// Halves away from zero, as std::llround does; the values here are at most 14400 × 120.
std::uint64_t round_frames(double value) { return static_cast<std::uint64_t>(std::llround(value)); }

// Takes the document's rate only when it is a number from 1 to 120; a missing rate, a string such
// as "24" or a value such as 0.5 gives 25. The lower bound also keeps the later division by the
// rate away from zero.
double document_fps(const Json& document) {
  const auto fps = document.find("fps");
  if (fps == document.end() || !fps->is_number()) return kDefaultFps;
  const double value = fps->get<double>();
  return value >= 1 && value <= 120 ? value : kDefaultFps;
}

// The largest window end among the lines; a line counts only when its "window" is a list
// whose second element is a whole number of at least 0.
std::uint64_t last_used_frame(const Json& document) {
  // Stays 0 when there are no usable lines, so the one second added by the caller becomes the
  // shortest project.
  std::uint64_t last = 0;
  const auto lines = document.find("lines");
  if (lines == document.end() || !lines->is_array()) return last;
  for (const Json& line : *lines) {
    if (!line.is_object()) continue;
    const auto window = line.find("window");
    if (window == line.end() || !window->is_array() || window->size() < 2) continue;
    const Json& end = (*window)[1];
    // Whole numbers may be held as unsigned or signed, so both are read and negative ones are
    // dropped. A fraction such as 48.5 is neither and does not count.
    if (end.is_number_unsigned()) {
      last = std::max(last, end.get<std::uint64_t>());
    } else if (end.is_number_integer() && end.get<std::int64_t>() >= 0) {
      last = std::max(last, static_cast<std::uint64_t>(end.get<std::int64_t>()));
    }
  }
  return last;
}

std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) {
  // Compares before adding, since a wrapped sum would be small. A window end near the 64-bit limit
  // would then pass the length check instead of being refused by it.
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

// The title as typed, else the document's own, both trimmed.
std::string project_title(std::string typed, const std::optional<Json>& document) {
  std::string title(trim_white_space(typed));
  // The document's title is used only when nothing but white space was typed, and only when it is
  // a string.
  if (title.empty() && document && document->is_object()) {
    const auto own = document->find("title");
    if (own != document->end() && own->is_string()) {
      title = std::string(trim_white_space(own->get_ref<const std::string&>()));
    }
  }
  return title;
}

// The picked document: at most 2 MiB, and still there when it is read.
Result<Json> read_script_document(const fs::path& path) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  // The size is tested before the read, so an oversized document is turned away without being
  // loaded.
  if (ec || size > kMaxScriptDocument) return Unexpected(error_new(ErrorCode::ScriptTooBig));
  auto read = read_json_file(path);
  if (!read) return Unexpected(std::move(read).error());
  // A read that succeeds but yields no document is an error here, since the user picked this file.
  if (!*read) return Unexpected(error_new(ErrorCode::ScriptUnreadable));
  return std::move(**read);
}

}  // namespace

Result<CreatedProject> plan_created_project(const Studio& studio, std::string title,
                                            double seconds, std::optional<Json> document) {
  // Must come before the document is moved into script below, because the title may be taken from
  // it.
  title = project_title(std::move(title), document);
  const std::size_t chars = char_count(title);
  if (chars == 0 || chars > kMaxTitleChars) {
    return Unexpected(error_new(ErrorCode::ProjectTitleLength));
  }
  // The finite test is needed for NaN, which is neither below 0 nor above the maximum and would
  // pass the two comparisons.
  if (!std::isfinite(seconds) || seconds < 0 || seconds > kMaxSeconds) {
    return Unexpected(error_new(ErrorCode::ProjectDuration));
  }
  Json script = document ? std::move(*document) : Json{{"lines", Json::array()}};
  if (!script.is_object()) return Unexpected(error_new(ErrorCode::ScriptNotObject));

  const double fps = document_fps(script);
  // The longer of the requested length and the last window end plus one second. At 25 fps, 10
  // seconds give 250 frames; a last window end of 300 gives 300 + 25 = 325, so the project becomes
  // 13 seconds long.
  const std::uint64_t frames = std::max(round_frames(seconds * fps),
                                        add_saturating(last_used_frame(script), round_frames(fps)));
  // Checked again because the windows can lengthen the project: at 25 fps a last end of 360000
  // gives 360025 frames, or 14401 seconds, which is refused.
  if (static_cast<double>(frames) / fps > kMaxSeconds) {
    return Unexpected(error_new(ErrorCode::ProjectDuration));
  }
  script["title"] = title;  // an existing member keeps its place
  if (auto valid = validate_script(script, true, frames); !valid) {
    return Unexpected(std::move(valid).error());
  }

  FilmInfo film;
  film.fps = fps;
  film.frames = frames;
  film.built = utc_timestamp();
  // Members in braces are initialised from left to right, so the id is made from the title before
  // the title is moved away.
  return CreatedProject{new_project_id(studio, title), std::move(title), film_info_json(film),
                        std::move(script)};
}

Status store_created_project(const Studio& studio, StagingFolder staging,
                             const CreatedProject& project) {
  const fs::path& folder = staging.path();
  const Json session{{"lines", Json::object()}, {"takes", Json::object()}};
  // Pointers keep the documents from being copied into the list.
  for (const auto& [name, document] : {std::pair<const char*, const Json*>{"film.json", &project.film},
                                       {"script.json", &project.script},
                                       {"session.json", &session}}) {
    if (auto written = write_json_pretty(folder / name, *document); !written) return written;
  }
  Project record;
  record.id = project.id;
  record.title = project.title;
  record.kind = "audio";
  record.created = utc_timestamp();  // read after the other documents were written
  if (auto written = write_project_json(folder / "project.json", record); !written) {
    return written;
  }
  return commit_staging_folder(studio, std::move(staging), project.id);
}

Result<std::optional<std::string>> create_project(const Studio& studio, Dialogs& dialogs,
                                                  NewProjectRequest request) {
  std::optional<Json> document;
  if (request.from_script) {
    auto title = check_dialog_title(std::move(request.dialog));
    if (!title) return Unexpected(std::move(title).error());
    const auto picked =
        dialogs.pick_file(DialogRequest{std::move(*title), {FileFilter{"JSON", {"json"}}}, {}, {}});
    // A cancelled dialog is a success without an id; nothing has been written at this point.
    if (!picked) return std::nullopt;
    auto read = read_script_document(*picked);
    if (!read) return Unexpected(std::move(read).error());
    document = std::move(*read);
  }
  auto project =
      plan_created_project(studio, std::move(request.title), request.seconds, std::move(document));
  if (!project) return Unexpected(std::move(project).error());
  auto staging = create_staging_folder(studio);
  if (!staging) return Unexpected(std::move(staging).error());
  if (auto stored = store_created_project(studio, std::move(*staging), *project); !stored) {
    return Unexpected(std::move(stored).error());
  }
  return std::move(project->id);
}

}  // namespace dubdesk
