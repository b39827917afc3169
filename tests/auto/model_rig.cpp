/*
 * Builds a small catalogue of generated model files, serves it over loopback HTTPS and runs the
 * model commands against it. The Rig constructor hashes each file's bytes and hands the same bytes
 * to the server, so catalogue and server agree, except that delta's digest is zeros. A test picks
 * a serving mode by name, runs a command with invoke or start, and compares the disk with bytes
 * generated again from name and size. The server's maps are filled by the test and read while
 * answering, so both sides take the same mutex.
 */
#include "model_rig.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "auto/commands.hpp"
#include "core/digest.hpp"
#include "core/files.hpp"

namespace dubdesk::test {
namespace fs = std::filesystem;
using testing::ScriptedAnswer;
using testing::SeenRequest;

// Hashes the name into a 32-bit seed, then steps a linear generator once per byte, relying on
// unsigned wraparound. The top 8 bits are kept because the lowest bits repeat quickly; the very
// lowest just alternates. The same name and size give the same bytes, so tests need not store
// contents.
std::string model_bytes(const std::string& name, std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 2166136261u;
  for (const char c : name) state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    bytes[i] = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The handler uses the maps and the mutex through this. server_ is the last member declared, so
// they exist before it starts and are destroyed after it.
ModelServer::ModelServer()
    : server_([this](const SeenRequest& seen) { return answer(seen); }) {}

void ModelServer::add(const std::string& name, std::string bytes) {
  std::lock_guard lock(mutex_);
  files_[name] = std::move(bytes);
}

void ModelServer::serve(const std::string& name, Serve mode) {
  std::lock_guard lock(mutex_);
  modes_[name] = mode;
}

// With hops 2 the address is /hop/2/alpha, which leads to /hop/1/alpha and then to /files/alpha.
std::string ModelServer::url(const std::string& name, int hops) const {
  if (hops == 0) return server_.base_url() + "/files/" + name;
  return server_.base_url() + "/hop/" + std::to_string(hops) + "/" + name;
}

std::vector<std::string> ModelServer::ranges(const std::string& name) const {
  std::vector<std::string> out;
  for (const SeenRequest& seen : server_.seen()) {
    if (seen.target == "/files/" + name) out.push_back(seen.header("range"));
  }
  return out;
}

ScriptedAnswer ModelServer::answer(const SeenRequest& seen) {
  if (seen.target.starts_with("/hop/")) {
    const std::string rest = seen.target.substr(5);
    const std::size_t slash = rest.find('/');
    const int left = std::stoi(rest.substr(0, slash));
    const std::string name = rest.substr(slash + 1);
    // For "/hop/2/alpha" left is 2 and the next target is /hop/1/alpha; at 1 the chain ends at the
    // file's own path.
    const std::string next = left == 1 ? "/files/" + name : "/hop/" + std::to_string(left - 1) + "/" + name;
    return ScriptedAnswer{.status = 302, .headers = {{"Location", next}}};
  }
  const std::string name = seen.target.substr(std::string("/files/").size());
  std::string bytes;
  Serve mode = Serve::Range;
  {
    // Content and mode are copied under the lock, so the answer is built without holding it. A
    // file with no chosen mode is served as Range.
    std::lock_guard lock(mutex_);
    const auto found = files_.find(name);
    if (found == files_.end()) return ScriptedAnswer{.status = 404};
    bytes = found->second;
    if (const auto chosen = modes_.find(name); chosen != modes_.end()) mode = chosen->second;
  }
  switch (mode) {
    case Serve::Range: {
      const std::string range = seen.header("range");
      // Only the open form "bytes=K-" gets a 206. A closed range such as "bytes=0-99" gets the
      // whole file with 200.
      if (!range.starts_with("bytes=") || !range.ends_with("-")) return ScriptedAnswer{.body = bytes};
      // Drops the 6 characters of "bytes=" and the final dash: "bytes=40000-" has 12 characters,
      // so 5 are kept. For alpha the header then reads "bytes 40000-149999/150000".
      const std::size_t from = std::stoull(range.substr(6, range.size() - 7));
      return ScriptedAnswer{
          .status = 206,
          .headers = {{"Content-Range", "bytes " + std::to_string(from) + "-" +
                                            std::to_string(bytes.size() - 1) + "/" +
                                            std::to_string(bytes.size())}},
          .body = bytes.substr(from)};
    }
    case Serve::IgnoreRange:
      return ScriptedAnswer{.body = bytes};
    case Serve::Extra:
      return ScriptedAnswer{.body = bytes + std::string(100, 'x')};
    case Serve::EarlyClose:
    case Serve::Stall: {
      // For alpha, EarlyClose stops at 75000 bytes. Stall interrupts only files longer than 65536
      // bytes, which all but delta are.
      const std::size_t stop = mode == Serve::Stall ? 65536 : bytes.size() / 2;
      return ScriptedAnswer{
          .hang = mode == Serve::Stall,
          .stream = [bytes, stop](std::uint64_t sent, std::string& piece) {
            if (sent >= stop) return false;
            // Pieces hold at most 16384 bytes and the last is cut to end at stop: alpha under
            // EarlyClose goes out as four full pieces and one of 9464.
            piece = bytes.substr(sent, std::min<std::size_t>(16384, stop - sent));
            return true;
          }};
    }
    case Serve::NotFound:
      return ScriptedAnswer{.status = 404, .body = "no such file"};
    case Serve::Failing:
      return ScriptedAnswer{.status = 500, .body = "the server failed"};
  }
  return ScriptedAnswer{.status = 500};
}

Rig::Rig(int hops) {
  testing::trust_test_authority();
  const auto make = [&](const std::string& name, std::size_t size, bool published = true,
                        int through = 0) {
    std::string content = model_bytes(name, size);
    Sha256 digest;
    digest.update(content);
    auto file = std::make_shared<const ModelFile>(
        ModelFile{name, server.url(name, through),
                  published ? digest.finish_hex() : std::string(64, '0'), size});
    // The content is moved away here, so the digest has to be taken before this.
    server.add(name, std::move(content));
    files_[name] = file;
    return file;
  };
  const auto alpha = make("alpha", 150000);
  const auto beta = make("beta", 90000);
  const auto gamma = make("gamma", 300000);
  const auto hopped = make("hopped", 70000, true, hops);
  const auto delta = make("delta", 5000, false);
  Catalogue catalogue;
  // Packs share the file objects: alpha in "one" and "pair" is the same ModelFile.
  catalogue.packs = {{"one", "licence one", {alpha}},
                     {"pair", "licence pair", {alpha, beta}},
                     {"two", "licence two", {beta, gamma}},
                     {"hops", "licence hops", {hopped}},
                     {"unpublished", "licence unpublished", {delta}}};
  automation = new_auto_state(settings(), default_dir(), std::move(catalogue));
  // The harness already holds the table's address from its member initializer, so the commands
  // must be installed before the first invoke.
  install_auto(table);
  harness.state().manage(automation);
}

const ModelFile& Rig::file(const std::string& name) const { return *files_.at(name); }

std::string Rig::bytes(const std::string& name) const {
  return model_bytes(name, files_.at(name)->size);
}

void Rig::put(const fs::path& folder, const std::string& name, const std::string& as) const {
  put_bytes(folder, as.empty() ? name : as, bytes(name));
}

void Rig::put_bytes(const fs::path& folder, const std::string& as, const std::string& bytes) const {
  fs::create_directories(folder);
  // The temporary stream closes at the end of the statement, so the bytes are written out before a
  // command looks at the file.
  std::ofstream(folder / as, std::ios::binary) << bytes;
}

Json Rig::invoke(const std::string& name, Json args) {
  return testing::reply_json(harness.invoke(name, std::move(args)));
}

std::future<Json> Rig::start(const std::string& name, Json args) {
  // The callback shares ownership of the promise, which therefore outlives this function. A
  // promise takes one value, so a second reply would throw.
  auto settled = std::make_shared<std::promise<Json>>();
  auto future = settled->get_future();
  harness.start({name, std::move(args)},
                [settled](Reply reply) { settled->set_value(testing::reply_json(reply)); });
  return future;
}

std::vector<std::pair<std::string, double>> Rig::job_events() const {
  std::vector<std::pair<std::string, double>> out;
  for (const auto& event : harness.emitter.events()) {
    if (event.name != "job") continue;
    // These checks run in every test that reads the events, so each job event must have an empty
    // project and the kind "models".
    EXPECT_EQ(event.payload["project"], "");
    EXPECT_EQ(event.payload["kind"], "models");
    out.emplace_back(event.payload["stage"].get<std::string>(), event.payload["done"].get<double>());
  }
  return out;
}

// An unreadable or missing settings file also gives "absent".
Json Rig::models_setting() const {
  auto read = read_json_file(settings());
  if (!read || !*read || !(*read)->contains("models")) return "absent";
  return (**read)["models"];
}

bool eventually(const std::function<bool()>& condition) {
  // 3000 polls 10 ms apart give about 30 seconds, followed by one last check.
  for (int i = 0; i < 3000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// A missing file also gives 0, so a wait for a length above 0 covers both its creation and its
// first bytes.
std::uint64_t length_of(const fs::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

bool holds(const fs::path& file, const std::string& bytes) { return read_bytes(file) == bytes; }

}  // namespace dubdesk::test
