#include "library/folder_launcher.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

namespace dubdesk {

SysResult<void> start_detached(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> words;
  words.reserve(args.size() + 1);
  words.push_back(program);
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t child = 0;
  // glibc reports a failed exec (no such program) as the result of posix_spawnp itself.
  const int failed = ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, argv.data(),
                                    environ);
  if (failed != 0) return tl::unexpected(std::error_code(failed, std::system_category()));
  std::thread([child] {
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return {};
}

SysResult<void> open_in_file_manager(const std::filesystem::path& folder) {
  return start_detached("xdg-open", {folder.string()});
}

}  // namespace dubdesk
