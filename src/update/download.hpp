#pragma once
// Downloading a release: streamed into a new file of the updates folder, within the size
// and speed limits, its signature checked on the file; one download at a time.
#include <atomic>
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "core/command/command_table.hpp"
#include "update/updates.hpp"

namespace dubdesk {

// The one download that runs: a second is refused while it does.
class DownloadTurn {
 public:
  explicit DownloadTurn(std::atomic<bool>& running)
      : running_(running), held_(!running.exchange(true)) {}
  ~DownloadTurn() {
    if (held_) running_.store(false);
  }
  DownloadTurn(const DownloadTurn&) = delete;
  DownloadTurn& operator=(const DownloadTurn&) = delete;
  bool held() const { return held_; }

 private:
  std::atomic<bool>& running_;
  bool held_;
};

// Streams the release into a new file of the updates folder with "update" progress events
// (at most one per whole percent) and checks its signature with the key there; the file on
// success, else the failure's text (and no file). A transfer past `limits.largest` or
// slower than the limits allow fails with its own text.
tl::expected<std::filesystem::path, std::string> download_release(CommandEnv& env,
                                                                  const Updates& updates,
                                                                  const FoundUpdate& update,
                                                                  const std::string& key);

}  // namespace dubdesk
