#pragma once
// What the model download, move and import tests share: a catalogue of tiny files with
// their real digests, a loopback HTTPS server that serves them in a mode chosen per file,
// and the automation state behind the command harness.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "auto/auto_state.hpp"
#include "core/command/command_table.hpp"
#include "support/invoke_harness.hpp"
#include "support/loopback_https.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::test {

using testing::folder_names;

inline const Json kOkNull = Json({{"ok", nullptr}});

// How the server answers for one file.
enum class Serve {
  Range,        // 206 with the rest from a "Range: bytes=K-", else 200 with the whole file
  IgnoreRange,  // 200 with the whole file, whatever was asked
  Extra,        // 200 with the whole file and 100 bytes more
  EarlyClose,   // 200, then the body ends cleanly after half the file
  NotFound,     // 404
  Failing,      // 500
  Stall,        // 200, the first 64 KiB, then nothing until the client leaves
};

// The content of a tiny model file: bytes that differ from file to file and from place to
// place, so a shifted or misplaced byte changes the digest.
std::string model_bytes(const std::string& name, std::size_t size);

class ModelServer {
 public:
  ModelServer();
  void serve(const std::string& name, Serve mode);
  // The address of the file behind a chain of `hops` redirects.
  std::string url(const std::string& name, int hops = 0) const;
  std::vector<testing::SeenRequest> seen() const { return server_.seen(); }
  // The "range" header of every request for the file's own path, in order ("" for none).
  std::vector<std::string> ranges(const std::string& name) const;
  void add(const std::string& name, std::string bytes);

 private:
  testing::ScriptedAnswer answer(const testing::SeenRequest& seen);
  mutable std::mutex mutex_;
  std::map<std::string, std::string> files_;
  std::map<std::string, Serve> modes_;
  testing::LoopbackHttps server_;
};

// The test catalogue, its files served by the rig's server:
//   "one":  alpha (150000 bytes)
//   "pair": alpha, beta (90000)
//   "two":  beta, gamma (300000)
//   "hops": hopped (70000), fetched through redirects (see Rig::hops)
//   "unpublished": delta (5000), whose digest is 64 zeros
// so catalogue_files order is alpha, beta, gamma, hopped, delta.
class Rig {
 public:
  explicit Rig(int hops = 0);

  testing::TempFolder scratch;
  ModelServer server;
  std::shared_ptr<Auto> automation;
  CommandTable table;
  testing::InvokeHarness harness{&table};

  std::filesystem::path data() const { return scratch / "data"; }
  std::filesystem::path default_dir() const { return scratch / "data" / "models"; }
  std::filesystem::path settings() const { return scratch / "data" / "settings.json"; }
  const ModelFile& file(const std::string& name) const;
  std::string bytes(const std::string& name) const;
  // Writes the file's right bytes (or the given ones) into the folder under `as`.
  void put(const std::filesystem::path& folder, const std::string& name,
           const std::string& as = "") const;
  void put_bytes(const std::filesystem::path& folder, const std::string& as,
                 const std::string& bytes) const;

  Json invoke(const std::string& name, Json args = Json::object());
  // Starts the command; its reply arrives in the future.
  std::future<Json> start(const std::string& name, Json args = Json::object());
  // The "job" events' (stage, done) so far.
  std::vector<std::pair<std::string, double>> job_events() const;
  // The value of "models" in settings.json; a missing member gives the text "absent".
  Json models_setting() const;

 private:
  std::map<std::string, std::shared_ptr<const ModelFile>> files_;
};

// Waits (polling, with a generous bound so a hung job cannot hold the test) until the
// condition holds; false when it never did.
bool eventually(const std::function<bool()>& condition);

std::uint64_t length_of(const std::filesystem::path& file);
std::string read_bytes(const std::filesystem::path& file);
// Whether the file holds exactly these bytes (a failure prints no megabytes of them).
bool holds(const std::filesystem::path& file, const std::string& bytes);

}  // namespace dubdesk::test
