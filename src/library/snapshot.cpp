/*
 * Builds the JSON picture of the library: its folder, a card for each readable project and the
 * state of ffmpeg. Problems become values in the snapshot and not errors, so the caller gets a
 * document even without a library. Each card is put together from the files in its project folder,
 * and the cards are then sorted by their last change.
 */
#include "library/snapshot.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "core/files.hpp"
#include "library/library_choice.hpp"
#include "library/project_record.hpp"
#include "project/project_dir.hpp"
#include "project/project_id.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// A project's JSON together with its time of change, kept beside it so that sorting need not read
// it back out of the JSON.
struct Card {
  Json value;
  std::optional<std::uint64_t> touched;
};

Json library_part(const Studio& studio) {
  Json part = Json::object();
  auto library = library_dir(studio);
  // Any failure to get the library counts as none chosen: the path is null and the default folder
  // is suggested. "problem" appears only when there is a path, "suggested" only when there is
  // none.
  if (!library) {
    auto suggested = default_library_dir();
    part["path"] = nullptr;
    part["suggested"] = suggested ? suggested->string() : std::string();
    return part;
  }
  part["path"] = library->string();
  // With ExistingOnly a removed library shows up as a problem; CreateMissing would quietly make it
  // anew during a mere snapshot.
  auto probed = probe_writable(*library, ProbeMode::ExistingOnly);
  part["problem"] =
      probed ? Json(nullptr)
             : serialize_app_error(
                   error_new(ErrorCode::LibraryUnwritable).with_detail(probed.error()));
  return part;
}

// The document as an object; an empty object when it is missing, unreadable or no object.
Json document(const fs::path& path) {
  auto read = read_json_file(path);
  if (!read || !*read || !(*read)->is_object()) return Json::object();
  return std::move(**read);
}

std::optional<std::uint64_t> modified_seconds(const fs::path& path) {
  struct stat info {};
  // A time before 1970 is negative and would wrap to a huge number in the unsigned result, so it
  // counts as unknown.
  if (::stat(path.c_str(), &info) != 0 || info.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_mtim.tv_sec);
}

Json seconds_of(const Json& film) {
  auto frames = film.find("frames");
  auto fps = film.find("fps");
  if (frames == film.end() || fps == film.end() || !frames->is_number() || !fps->is_number()) {
    return nullptr;
  }
  // 1500 frames at 25 frames per second give 60 seconds. A rate of 0 gives infinity or NaN, which
  // JSON cannot hold as a number, so the result is then null.
  const double seconds = frames->get<double>() / fps->get<double>();
  return std::isfinite(seconds) ? Json(seconds) : Json(nullptr);
}

// Counts the script's lines whose state in the session has a text under "star". It walks the
// script and not the session, so states of lines that are no longer in the script do not count,
// and the result cannot exceed the number of lines.
std::uint64_t done_of(const Json& lines, const Json& session) {
  auto states = session.find("lines");
  if (states == session.end() || !states->is_object()) return 0;
  std::uint64_t done = 0;
  for (const Json& line : lines) {
    std::string id;
    if (line.is_object()) {
      auto it = line.find("id");
      if (it != line.end() && it->is_string()) id = it->get<std::string>();
    }
    auto state = states->find(id);
    if (state == states->end() || !state->is_object()) continue;
    auto star = state->find("star");
    if (star != state->end() && star->is_string()) ++done;
  }
  return done;
}

std::optional<Card> card_of(const fs::path& folder, const std::string& name) {
  auto record = read_project(folder / "project.json");
  // A folder whose record is missing or corrupt gets no card. The other three documents may be
  // absent or broken; they then read as empty objects and yield zero or null values.
  if (!record || !*record) return std::nullopt;
  const Project& project = **record;
  const Json script = document(folder / "script.json");
  const Json film = document(folder / "film.json");
  const Json session = document(folder / "session.json");

  auto lines = script.find("lines");
  // A named array, so that the reference below has something that lives to the end of the function
  // when the script has no list of lines.
  const Json no_lines = Json::array();
  const Json& listed = lines != script.end() && lines->is_array() ? *lines : no_lines;
  auto aspect = film.find("aspect");
  std::error_code ignored;

  Card card;
  // The session's time stands for the last work on the project; one without a session file falls
  // back to the time of its record.
  card.touched = modified_seconds(folder / "session.json");
  if (!card.touched) card.touched = modified_seconds(folder / "project.json");
  Json& value = card.value;
  value = Json::object();
  // The folder's name, not the record's id: every command on the card acts on this folder.
  value["id"] = name;
  value["title"] = project.title;
  value["short"] = project.short_title ? Json(*project.short_title) : Json(nullptr);
  value["kind"] = project.kind;
  value["created"] = project.created;
  value["credit"] = project.credit ? Json(*project.credit) : Json(nullptr);
  value["aspect"] = aspect != film.end() ? *aspect : Json(nullptr);
  value["seconds"] = seconds_of(film);
  value["lines"] = static_cast<std::uint64_t>(listed.size());
  value["done"] = done_of(listed, session);
  // An error in the check gives false, the same as having no picture.
  value["picture"] = fs::is_regular_file(folder / "picture.mp4", ignored);
  value["touched"] = card.touched ? Json(*card.touched) : Json(nullptr);
  return card;
}

Json projects_part(const Studio& studio) {
  std::vector<Card> cards;
  auto library = library_dir(studio);
  if (library) {
    std::error_code ec;
    fs::directory_iterator entries(*library, ec);
    for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
      const fs::path& entry = entries->path();
      const std::string name = file_name_text(entry);
      // Skips whatever is not named like a project, the ".trash" folder or a stray file for
      // instance, before any document is read.
      if (!is_project_id(name)) continue;
      if (auto card = card_of(entry, name)) cards.push_back(std::move(*card));
    }
  }
  // Newest first, cards without a time last: times 5, none and 9 come out as 9, 5, none. Two cards
  // without a time compare as equal, as the sort requires, and equal cards keep the order of the
  // listing.
  std::stable_sort(cards.begin(), cards.end(), [](const Card& a, const Card& b) {
    if (!b.touched) return a.touched.has_value();
    return a.touched && *a.touched > *b.touched;
  });
  Json projects = Json::array();
  for (Card& card : cards) projects.push_back(std::move(card.value));
  return projects;
}

}  // namespace

Json build_library_snapshot(const Studio& studio) {
  Json snapshot = Json::object();
  snapshot["library"] = library_part(studio);
  snapshot["projects"] = projects_part(studio);
  // Null means that ffmpeg is available; otherwise the stored error is shown.
  snapshot["ffmpeg"] = studio.ffmpeg ? Json(nullptr) : serialize_app_error(studio.ffmpeg.error());
  return snapshot;
}

}  // namespace dubdesk
