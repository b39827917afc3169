#include "support/loopback_https.hpp"

#include <httplib.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "core/ascii_case.hpp"
#include "core/process/child_process.hpp"

namespace dubdesk::testing {
namespace {

namespace fs = std::filesystem;

// A folder for the authority's files that lasts as long as the test process.
struct AuthorityFiles {
  fs::path folder;
  fs::path certificate;
  fs::path key;

  AuthorityFiles() {
    std::string pattern = (fs::temp_directory_path() / "dubdesk-authority-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no folder for the test authority");
    folder = pattern;
    certificate = folder / "authority.pem";
    key = folder / "authority-key.pem";
    // One self-signed certificate is both the authority and the server's certificate.
    const auto openssl = find_program("openssl", "/usr/bin:/bin");
    if (!openssl) throw std::runtime_error("openssl is not installed");
    ChildCommand command;
    command.program = *openssl;
    command.args = {"req",
                    "-x509",
                    "-newkey",
                    "ec",
                    "-pkeyopt",
                    "ec_paramgen_curve:prime256v1",
                    "-nodes",
                    "-days",
                    "2",
                    "-subj",
                    "/CN=Dubdesk test authority",
                    "-addext",
                    "subjectAltName=IP:127.0.0.1,DNS:localhost",
                    "-keyout",
                    key.string(),
                    "-out",
                    certificate.string()};
    auto child = Child::start(command);
    if (!child || child->wait().value_or(-1) != 0) {
      throw std::runtime_error("openssl could not make the test authority");
    }
  }
  ~AuthorityFiles() {
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }
};

const AuthorityFiles& authority() {
  static const AuthorityFiles files;
  return files;
}

}  // namespace

std::string SeenRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (key == name) return value;
  }
  return "";
}

struct LoopbackHttps::Running {
  httplib::SSLServer server;
  int port = 0;
  std::thread thread;
  std::atomic<bool> listened{false};
  mutable std::mutex mutex;
  std::condition_variable released;
  bool stopping = false;
  std::vector<SeenRequest> seen;

  Running() : server(authority().certificate.c_str(), authority().key.c_str()) {}
};

LoopbackHttps::LoopbackHttps(std::function<ScriptedAnswer(const SeenRequest&)> answer)
    : running_(std::make_unique<Running>()) {
  Running& run = *running_;
  if (!run.server.is_valid()) throw std::runtime_error("the test server has no certificate");
  const auto handle = [&run, answer = std::move(answer)](const httplib::Request& request,
                                                         httplib::Response& response) {
    // The answer is exactly the script's: the library would otherwise cut a body to the
    // request's "Range" itself, and a test could not play a server that ignores ranges.
    const_cast<httplib::Request&>(request).ranges.clear();
    SeenRequest seen{request.method, request.target, {}, request.body};
    for (const auto& [name, value] : request.headers) {
      seen.headers.emplace_back(ascii_lower(name), value);
    }
    {
      std::lock_guard lock(run.mutex);
      run.seen.push_back(seen);
    }
    const ScriptedAnswer scripted = answer(seen);
    if (scripted.stream) {
      response.status = scripted.status;
      for (const auto& [name, value] : scripted.headers) response.set_header(name, value);
      response.set_chunked_content_provider(
          "application/octet-stream",
          [&run, scripted](std::size_t sent, httplib::DataSink& sink) {
            std::string piece;
            if (scripted.stream(sent, piece)) return sink.write(piece.data(), piece.size());
            if (!scripted.hang) {
              sink.done();
              return true;
            }
            std::unique_lock lock(run.mutex);
            while (!run.stopping && sink.is_writable()) {
              run.released.wait_for(lock, std::chrono::milliseconds(50));
            }
            return false;
          });
      return;
    }
    if (scripted.hang) {
      std::unique_lock lock(run.mutex);
      run.released.wait(lock, [&] { return run.stopping; });
      return;
    }
    response.status = scripted.status;
    for (const auto& [name, value] : scripted.headers) response.set_header(name, value);
    const auto type = std::find_if(
        scripted.headers.begin(), scripted.headers.end(),
        [](const auto& h) { return equals_ignoring_ascii_case(h.first, "content-type"); });
    response.set_content(scripted.body, type == scripted.headers.end() ? "application/octet-stream"
                                                                       : type->second.c_str());
  };
  // Routes see the request's body (a pre-routing handler would run before it is read).
  run.server.Get(".*", handle).Post(".*", handle).Put(".*", handle).Delete(".*", handle);
  run.port = run.server.bind_to_any_port("127.0.0.1");
  if (run.port <= 0) throw std::runtime_error("the test server found no port");
  // The socket already listens: requests wait in its queue until the thread accepts them.
  run.thread = std::thread([&run] {
    run.server.listen_after_bind();
    run.listened = true;
  });
  // The library's stop does nothing until its loop has begun, and the loop then never ends:
  // a test that is done before the thread got going would hang in the destructor's join.
  while (!run.server.is_running() && !run.listened) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

LoopbackHttps::~LoopbackHttps() {
  {
    std::lock_guard lock(running_->mutex);
    running_->stopping = true;
  }
  running_->released.notify_all();
  running_->server.stop();
  running_->thread.join();
}

std::string LoopbackHttps::base_url() const {
  return "https://127.0.0.1:" + std::to_string(running_->port);
}

std::vector<SeenRequest> LoopbackHttps::seen() const {
  std::lock_guard lock(running_->mutex);
  return running_->seen;
}

fs::path LoopbackHttps::authority_file() { return authority().certificate; }

void trust_test_authority() {
  ::setenv("SSL_CERT_FILE", LoopbackHttps::authority_file().c_str(), 1);
  ::setenv("NO_PROXY", "127.0.0.1,localhost", 1);
}

}  // namespace dubdesk::testing
