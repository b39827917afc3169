// The media server against clients that misbehave, over real loopback HTTP: floods of
// silent connections, wrong secrets, readers that stop reading, files cut short while they
// stream, and more connections with the secret than it keeps.
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "http_exchange.hpp"
#include "media_server_fixture.hpp"
#include "pattern_bytes.hpp"
#include "media/media_server.hpp"
#include "media/serve_media.hpp"

namespace dubdesk {
namespace {

using namespace std::chrono_literals;
using testing::HttpAnswer;
using testing::HttpConnection;
using testing::pattern;

// More than the loopback socket buffers of a reader and the server hold together, so a
// reader that stops reading keeps the server's sender of its reply waiting.
constexpr std::uint64_t kBig = 33'554'432;

class MediaServerLoadTest : public testing::MediaServerFixture {
 protected:
  void SetUp() override {
    const auto project = temp_ / "library" / "proj-1";
    std::filesystem::create_directories(project / "master");
    std::ofstream(project / "picture.mp4", std::ios::binary) << pattern(0, 8'388'607);
    // 32 MiB that take no room: a hole reads as zeros.
    std::ofstream(big_file()).close();
    std::filesystem::resize_file(big_file(), kBig);
    start_server([](MediaRequest& request) { serve_media(request, {}); });
  }

  std::filesystem::path big_file() const { return temp_ / "library" / "proj-1" / "master" / "big.wav"; }

  // A new connection that has sent the request and gives up after the patience.
  std::unique_ptr<HttpConnection> sent(const std::string& bytes) const {
    auto connection = std::make_unique<HttpConnection>(port_);
    connection->set_patience(30s);
    connection->send(bytes);
    return connection;
  }

};

TEST_F(MediaServerLoadTest, SilentConnectionsNeverKeepTheClientOutAndAreClosedSoon) {
  std::vector<std::unique_ptr<HttpConnection>> silent;
  for (int i = 0; i < 130; ++i) silent.push_back(sent(""));
  // Heads that never end, sent a few bytes at a time.
  for (int i = 0; i < 20; ++i) silent.push_back(sent("GET /" + prefix_.substr(1, 8)));

  const auto client = sent(request("GET", "/proj-1/picture.mp4", {"Range: bytes=0-"}));
  const auto answer = client->receive(false);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 206);
  EXPECT_TRUE(answer->body == pattern(0, 4'194'303));
  // The client's connection stays usable for its next request.
  client->send(request("GET", "/proj-1/picture.mp4", {"Range: bytes=8388000-"}));
  const auto tail = client->receive(false);
  ASSERT_TRUE(tail);
  EXPECT_EQ(tail->status, 206);
  EXPECT_EQ(tail->body, pattern(8'388'000, 8'388'607));

  // The oldest silent ones made room for newer ones; the rest reach their deadline.
  for (auto& connection : silent) EXPECT_TRUE(connection->closed_by_peer());
}

TEST_F(MediaServerLoadTest, AWrongSecretOrHostClosesTheConnection) {
  const std::string good = request("GET", "/proj-1/picture.mp4", {"Range: bytes=0-9"});
  std::string wrong_secret = good;
  wrong_secret[5] = wrong_secret[5] == 'a' ? 'b' : 'a';
  std::string wrong_host = testing::request_text(
      "GET", prefix_ + "/proj-1/picture.mp4", {"Host: localhost:" + std::to_string(port_)});
  for (const std::string& first : {wrong_secret, wrong_host}) {
    const auto connection = sent(first);
    const auto answer = connection->receive(false);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 404);
    EXPECT_EQ(answer->body, "not found");
    EXPECT_EQ(answer->headers.back(), (std::pair<std::string, std::string>{"Connection", "close"}));
    EXPECT_TRUE(connection->closed_by_peer());
  }
  // With the secret, a missing file does not close the connection.
  const auto connection = sent(request("GET", "/proj-1/master/none.wav") + good);
  const auto missing = connection->receive(false);
  const auto found = connection->receive(false);
  ASSERT_TRUE(missing && found);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(found->body, pattern(0, 9));
}

TEST_F(MediaServerLoadTest, ReadersThatStopReadingHoldNoOtherClientBack) {
  std::vector<std::unique_ptr<HttpConnection>> stalled;
  for (int i = 0; i < 12; ++i) stalled.push_back(sent(request("GET", "/proj-1/master/big.wav")));

  const auto client = sent(request("GET", "/proj-1/master/big.wav") +
                           request("GET", "/proj-1/picture.mp4", {"Range: bytes=100-199"}));
  const auto whole = client->receive(false);
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body.size(), kBig);
  EXPECT_EQ(whole->body.find_first_not_of('\0'), std::string::npos);
  const auto range = client->receive(false);
  ASSERT_TRUE(range);
  EXPECT_EQ(range->body, pattern(100, 199));

  // Each stalled reader was still owed most of its reply while the client was served.
  for (const auto& reader : stalled) {
    int queued = 0;
    ASSERT_EQ(::ioctl(reader->fd(), FIONREAD, &queued), 0);
    EXPECT_LT(static_cast<std::uint64_t>(queued), kBig / 2);
  }
  // A stalled reader that reads again gets the rest of its reply, whole.
  const auto resumed = stalled.front()->receive(false);
  ASSERT_TRUE(resumed);
  EXPECT_EQ(resumed->status, 200);
  EXPECT_EQ(resumed->body.size(), kBig);
}

TEST_F(MediaServerLoadTest, AFileCutShortWhileItStreamsEndsTheConnection) {
  const auto connection = sent(request("GET", "/proj-1/master/big.wav"));
  std::array<char, 65536> chunk{};
  ASSERT_GT(::recv(connection->fd(), chunk.data(), chunk.size(), 0), 0);  // the reply has begun
  std::filesystem::resize_file(big_file(), 16'777'216);
  std::uint64_t received = 0;
  ssize_t got = 0;
  while ((got = ::recv(connection->fd(), chunk.data(), chunk.size(), 0)) > 0) {
    received += static_cast<std::uint64_t>(got);
  }
  EXPECT_EQ(got, 0);  // ended by the server, not by the patience
  EXPECT_LT(received, kBig);
}

TEST_F(MediaServerLoadTest, AFileThatCannotBeReadWhenTheReplyStartsGets500) {
  // The file is emptied after the worker has opened and measured it.
  start_server([this](MediaRequest& request) {
    MediaResponder forward = std::move(request.responder);
    request.responder = [this, forward](MediaReply reply) {
      std::filesystem::resize_file(big_file(), 0);
      forward(std::move(reply));
    };
    serve_media(request, {});
  });
  const auto connection = sent(request("GET", "/proj-1/master/big.wav", {"Range: bytes=5-"}));
  const auto answer = connection->receive(false);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 500);
  EXPECT_EQ(answer->body, "read failed");
}

TEST_F(MediaServerLoadTest, ConnectionsWithTheSecretHaveAFixedNumberOfPlaces) {
  const std::string head = request("HEAD", "/proj-1/picture.mp4");
  std::vector<std::unique_ptr<HttpConnection>> admitted;
  for (int i = 0; i < 96; ++i) {
    admitted.push_back(sent(head));
    const auto answer = admitted.back()->receive(true);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 200);
  }
  const auto refused = sent(head);
  const auto busy = refused->receive(false);
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503);
  EXPECT_EQ(busy->body, "busy");
  EXPECT_TRUE(refused->closed_by_peer());

  // A place that is given up is taken again.
  admitted.pop_back();
  std::optional<HttpAnswer> again;
  for (int attempt = 0; attempt < 100 && !(again && again->status == 200); ++attempt) {
    again = sent(head)->receive(true);
    if (!again || again->status != 200) std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 200);
}

}  // namespace
}  // namespace dubdesk
