/*
 * Sends one real request with libcurl to a tiny server on the loopback address and inspects the
 * head that arrived. The caller sets its own options first, then passes the handle through
 * http_agent, so the test shows both that the User-Agent is added and that the earlier settings
 * survive. The server runs in a thread, and its recorded head is read only after that thread has
 * ended.
 */
#include "core/http_agent.hpp"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace dubdesk {
namespace {

// Answers one HTTP request on a loopback port and keeps the request's head.
class OneRequestServer {
 public:
  // The port is left at zero so that the system picks a free one, which getsockname then reads
  // back. If a step fails, port_ stays 0 and no thread starts, and the test checks for that.
  OneRequestServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        ::listen(listener_, 1) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) return;
      char buffer[4096];
      // The head may arrive in several pieces, so reading goes on until the blank line that ends
      // it.
      while (head_.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::read(client, buffer, sizeof buffer);
        if (got <= 0) break;
        head_.append(buffer, static_cast<std::size_t>(got));
      }
      const std::string reply =
          "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
      (void)::write(client, reply.data(), reply.size());
      ::close(client);
    });
  }
  ~OneRequestServer() {
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }
  // Joins the thread before handing out the text, so nothing is still appending to it. Call it
  // only after the request was sent, since the thread waits for one client.
  const std::string& head() {
    if (thread_.joinable()) thread_.join();
    return head_;
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string head_;
};

// libcurl takes a smaller return value as a write error and aborts the transfer, so the full size
// has to be reported.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

TEST(HttpAgent, RequestsCarryTheUserAgentAndTheCallersSettings) {
  OneRequestServer server;
  ASSERT_NE(server.port(), 0);
  CURL* handle = curl_easy_init();
  ASSERT_NE(handle, nullptr);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/v1/events";
  // libcurl keeps the pointer and does not copy the list, so it may be freed only after the
  // transfer.
  curl_slist* headers = curl_slist_append(nullptr, "X-Probe: kept");
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, 10L);
  // Turns off proxies set in the environment, which could otherwise take the loopback request
  // elsewhere.
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");

  EXPECT_EQ(http_agent(handle), handle);
  EXPECT_EQ(curl_easy_perform(handle), CURLE_OK);
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  EXPECT_EQ(status, 200);
  curl_slist_free_all(headers);
  curl_easy_cleanup(handle);

  const std::string& head = server.head();
  EXPECT_NE(head.find("\r\nUser-Agent: Dubdesk\r\n"), std::string::npos) << head;
  EXPECT_NE(head.find("\r\nX-Probe: kept\r\n"), std::string::npos) << head;
  EXPECT_EQ(head.rfind("GET /v1/events HTTP/1.1\r\n", 0), 0u) << head;
}

}  // namespace
}  // namespace dubdesk
