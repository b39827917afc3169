/*
 * Looks up finished masters on disk, either by exact fingerprint or as whichever report still
 * stands. Neither search changes the folder or returns an error: what cannot be read counts as not
 * there.
 */
#include "export/master_cache.hpp"

#include <string>
#include <system_error>

#include "core/files.hpp"
#include "core/json/json_member.hpp"

namespace dubdesk {

std::optional<Json> find_cached_master(const std::filesystem::path& project,
                                       std::string_view fingerprint) {
  const std::filesystem::path master = project / "master";
  const std::string name(fingerprint);
  if (!is_existing_file(master / (name + ".wav"))) return std::nullopt;
  auto report = read_json_file(master / (name + ".json"));
  if (!report) return std::nullopt;
  // A read that succeeds may still hold nothing, when there is no report, and that empty value is
  // then the answer.
  return std::move(*report);
}

namespace {

bool is_master_report(const Json& value, const std::filesystem::path& project) {
  const Json* version = json_member(value, "v");
  if (version == nullptr || !version->is_number_integer() || *version != 3) return false;
  const Json* file = json_member(value, "file");
  const std::string relative = file != nullptr && file->is_string() ? file->get<std::string>() : "-";
  // The WAV is checked as well, since a report alone does not prove that its master is in place.
  return is_existing_file(project / relative);
}

}  // namespace

std::optional<Json> find_master_report(const std::filesystem::path& project) {
  std::error_code ec;
  std::filesystem::directory_iterator entries(project / "master", ec);
  if (ec) return std::nullopt;
  for (; entries != std::filesystem::directory_iterator(); entries.increment(ec)) {
    if (ec) break;
    const std::filesystem::path& path = entries->path();
    if (path.extension() != ".json") continue;
    auto read = read_json_file(path);
    // One unreadable or absent report does not end the search; a later entry may stand.
    if (!read || !*read) continue;
    if (is_master_report(**read, project)) return std::move(**read);
  }
  return std::nullopt;
}

}  // namespace dubdesk
