/*
 * Builds the list of journaled captures by visiting the entries of the journal root. Each entry is
 * read from disk into a JSON object, with its length counted from its block files and its title
 * looked up in the project's folder. Entries that cannot be read are left out, and the rest are
 * sorted before they go into the array.
 */
#include "journal/listing.hpp"

#include <algorithm>
#include <system_error>
#include <utility>
#include <vector>

#include "core/files.hpp"
#include "core/json/record_reader.hpp"
#include "core/utf8.hpp"
#include "journal/capture_reader.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

// Each failure gives null instead of an error, so a capture whose project is gone is still listed.
Json project_title(const ProjectFolder& project_folder, std::string_view project) {
  auto folder = project_folder(project);
  if (!folder) return nullptr;
  auto document = read_json_file(*folder / "project.json");
  if (!document || !*document || !(*document)->is_object()) return nullptr;
  const auto title = (*document)->find("title");
  if (title == (*document)->end() || !title->is_string()) return nullptr;
  return *title;
}

}  // namespace

std::optional<Json> read_journal_entry(const Journal& journal, const ProjectFolder& project_folder,
                                       const fs::path& entry) {
  auto head = read_head(journal, utf8_lossy(entry.filename().native()));
  if (!head) return std::nullopt;
  auto blocks = scan_blocks(head->folder);
  if (!blocks) return std::nullopt;
  std::uint64_t total = 0;
  for (const BlockFile& block : *blocks) total += block.count;
  const Head& read = head->head;
  Json listed = Json::object();
  listed["capture"] = read.capture;
  listed["project"] = read.project;
  listed["line"] = read.line;
  listed["rate"] = read.rate;
  listed["started"] = read.started;
  listed["title"] = project_title(project_folder, read.project);
  // The cast keeps the fraction: 72000 samples at a rate of 48000 give 1.5, not 1.
  listed["seconds"] = float_value(static_cast<double>(total) / read.rate);
  return listed;
}

Json list_journal(const Journal& journal, const ProjectFolder& project_folder) {
  std::vector<Json> entries;
  std::error_code ec;
  fs::directory_iterator folders(journal.root_folder, ec);
  // An error while stepping ends the loop, and the entries gathered so far are still returned.
  for (; !ec && folders != fs::directory_iterator(); folders.increment(ec)) {
    if (auto listed = read_journal_entry(journal, project_folder, folders->path())) {
      entries.push_back(std::move(*listed));
    }
  }
  // Compares the texts themselves, so an entry with an empty "started" comes first. get_ref needs
  // a string there, which read_journal_entry puts in each entry it returns.
  std::stable_sort(entries.begin(), entries.end(), [](const Json& a, const Json& b) {
    return a["started"].get_ref<const std::string&>() < b["started"].get_ref<const std::string&>();
  });
  Json list = Json::array();
  for (Json& listed : entries) list.push_back(std::move(listed));
  return list;
}

}  // namespace dubdesk
