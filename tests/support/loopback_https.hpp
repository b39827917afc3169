#pragma once
// A real HTTPS server on the loopback interface, answering exactly as the test scripts it
// (a "Range" header is the script's to honour or ignore), so that the program's own HTTP
// client is tested end to end (TLS, headers, statuses, time-outs) without the network. Its certificate is signed by a test authority made once per test
// process; trust_test_authority() makes the program's client trust it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace dubdesk::testing {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

struct SeenRequest {
  std::string method;
  std::string target;   // path and query as sent
  HeaderPairs headers;  // names in lower case
  std::string body;

  // The value of the first header of this (lower-case) name, "" when there is none.
  std::string header(const std::string& name) const;
};

struct ScriptedAnswer {
  int status = 200;
  HeaderPairs headers;
  std::string body;
  bool hang = false;  // never answer; the request waits until the server goes
  // A body made piece by piece in place of `body` (sent chunked): called with the bytes
  // sent so far, it fills the next piece and answers true, or answers false to end the
  // body. With `hang`, the body is then held open, nothing more sent, until the server goes
  // or the client leaves.
  std::function<bool(std::uint64_t sent, std::string& piece)> stream;
};

class LoopbackHttps {
 public:
  explicit LoopbackHttps(std::function<ScriptedAnswer(const SeenRequest&)> answer);
  ~LoopbackHttps();
  LoopbackHttps(const LoopbackHttps&) = delete;
  LoopbackHttps& operator=(const LoopbackHttps&) = delete;

  std::string base_url() const;  // "https://127.0.0.1:PORT", no trailing "/"
  std::vector<SeenRequest> seen() const;

  // The PEM file of the test authority (made on first use).
  static std::filesystem::path authority_file();

 private:
  struct Running;
  std::unique_ptr<Running> running_;
};

// Points SSL_CERT_FILE at the test authority and keeps loopback addresses away from any
// proxy of the environment. Call before starting threads.
void trust_test_authority();

}  // namespace dubdesk::testing
