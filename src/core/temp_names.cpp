/*
 * Builds temporary names that carry their owner's process id and start time, and deletes entries
 * whose owner has ended. dead_temp_name takes a name apart and compares it with the processes
 * running now; a sweep applies it to the entries of a folder. The folders to sweep later stand in
 * a list file, and one mutex covers each read and rewrite of it within this process.
 */
#include "core/temp_names.hpp"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/files.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view kMark = ".tmp-";
constexpr std::size_t kRememberedFolders = 64;

// The start time of the process, field 22 of /proc/<pid>/stat; none when it is gone.
std::optional<unsigned long long> process_start(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The command name in parentheses may hold blanks: the fields count from its end.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 1));
  std::string field;
  // The text after the parenthesis begins with field 3, so the count starts there and the
  // twentieth word is field 22.
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) {
      unsigned long long start = 0;
      const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), start);
      if (ec == std::errc() && end == field.data() + field.size()) return start;
    }
  }
  return std::nullopt;
}

unsigned long long own_start() {
  static const unsigned long long start = process_start(::getpid()).value_or(0);
  return start;
}

// Reads the digits at the front of `text`, taking them off it.
std::optional<unsigned long long> take_number(std::string_view& text) {
  unsigned long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A number too large for the type fails here just as missing digits do.
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

std::mutex& list_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::vector<std::string> read_list(const fs::path& list_file) {
  std::vector<std::string> folders;
  std::ifstream in(list_file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) folders.push_back(line);
  }
  return folders;
}

void write_list(const fs::path& list_file, const std::vector<std::string>& folders) {
  std::string text;
  for (const std::string& folder : folders) text += folder + "\n";
  (void)write_file_atomic(list_file, text);
}

}  // namespace

std::string temp_name(std::string_view stem, std::string_view suffix) {
  return "." + std::string(stem) + std::string(kMark) + std::to_string(::getpid()) + "-" +
         std::to_string(own_start()) + std::string(suffix);
}

bool dead_temp_name(std::string_view name) {
  if (!name.starts_with('.')) return false;
  // The last mark counts, since the stem may contain one itself.
  const auto mark = name.rfind(kMark);
  // temp_name puts a dot before the stem, so even an empty stem leaves the mark at 1 or later.
  if (mark == std::string_view::npos || mark == 0) return false;
  std::string_view rest = name.substr(mark + kMark.size());
  const auto pid = take_number(rest);
  // Process id 0 would make kill address the caller's own process group. The upper limit keeps the
  // cast to pid_t positive, as negative ids address groups too.
  if (!pid || *pid == 0 || *pid > 0x3fffffff || !rest.starts_with('-')) return false;
  rest.remove_prefix(1);
  const auto start = take_number(rest);
  // ".a.wav.tmp-812-5000.part" passes with id 812, start 5000 and ".part" left over; "5000x" at
  // the end would not.
  if (!start || !(rest.empty() || rest.starts_with('.') || rest.starts_with('-'))) return false;
  // A process of another user can be signalled no more than it can be read: it lives.
  if (::kill(static_cast<pid_t>(*pid), 0) != 0 && errno == ESRCH) return true;
  // The id is in use, perhaps by a later process: a name with start 5000 is dead if the process
  // now starts at 9000. A start that cannot be read counts as alive, so the entry stays.
  const auto running = process_start(static_cast<pid_t>(*pid));
  return running && *running != *start;
}

void sweep_dead_temps(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator entries(folder, ec);
  std::vector<fs::path> dead;
  for (; !ec && entries != fs::directory_iterator(); entries.increment(ec)) {
    // Dead entries are only noted here and removed after the loop, so the folder does not change
    // under its own iterator.
    if (dead_temp_name(file_name_text(entries->path()))) dead.push_back(entries->path());
  }
  for (const fs::path& path : dead) discard_path(path);
}

void remember_temp_folder(const fs::path& list_file, const fs::path& folder) {
  std::lock_guard lock(list_mutex());
  std::vector<std::string> folders = read_list(list_file);
  const std::string entry = folder.string();
  // Taking out an earlier entry moves a folder that is remembered again to the end, where it is
  // dropped last.
  std::erase(folders, entry);
  folders.push_back(entry);
  if (folders.size() > kRememberedFolders) {
    // With 65 entries the first one, the oldest, goes.
    folders.erase(folders.begin(), folders.end() - static_cast<std::ptrdiff_t>(kRememberedFolders));
  }
  write_list(list_file, folders);
}

void sweep_remembered_folders(const fs::path& list_file) {
  // Held through the deletions as well, so a folder that another thread remembers meanwhile is not
  // lost when the shortened list is written.
  std::lock_guard lock(list_mutex());
  const std::vector<std::string> listed = read_list(list_file);
  std::vector<std::string> kept;
  for (const std::string& folder : listed) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) continue;
    sweep_dead_temps(folder);
    kept.push_back(folder);
  }
  // A start with nothing to forget leaves the data folder as it found it.
  if (kept.size() != listed.size()) write_list(list_file, kept);
}

}  // namespace dubdesk
