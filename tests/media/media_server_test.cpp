/*
 * Drives a running media server over real loopback connections and compares its replies with exact
 * statuses, ordered headers and bodies. SetUp lays out a library of patterned files, links and odd
 * entries, then starts a server whose workers call serve_media; the tests reach it through the
 * port and secret prefix read from its base address. Two tests put their own handler in front of
 * serve_media, to hold the workers or make them throw. One test calls MediaWorkers directly,
 * without a server or socket.
 */
#include "media/media_server.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "http_exchange.hpp"
#include "media_server_fixture.hpp"
#include "pattern_bytes.hpp"
#include "media/serve_media.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

using testing::HttpAnswer;
using testing::HttpConnection;
using testing::http_exchange;
using testing::pattern;
using Headers = std::vector<std::pair<std::string, std::string>>;

const std::vector<std::string> kOrigins = {"app://localhost", "http://127.0.0.1:5185"};

// Byte values depend on their offset, so a reply cut from the wrong place differs from
// pattern(first, last). Size 0 is handled apart because size - 1 would wrap round to the largest
// 64-bit number.
void write_pattern(const std::filesystem::path& file, std::uint64_t size) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << (size == 0 ? std::string() : pattern(0, size - 1));
}

// A file of that length without writing it (a hole reads as zeros).
void write_sparse(const std::filesystem::path& file, std::uint64_t size) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  // Growing an empty file with ftruncate leaves a hole, so even a file of 128 MiB is made at once
  // and takes almost no disk space.
  ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
  ::close(fd);
}

// The headers of a served file in the order the server sends them. Tests compare whole lists, so a
// header that is missing, added or moved fails them.
Headers media(std::string type, std::uint64_t length) {
  return {{"Content-Type", std::move(type)},
          {"Accept-Ranges", "bytes"},
          {"Content-Length", std::to_string(length)},
          {"Cache-Control", "no-store"}};
}

// The headers of a 206 reply. Both ends are inclusive, hence the + 1: bytes 0 to 4194303 of
// 10485760 give Content-Length 4194304 and "bytes 0-4194303/10485760".
Headers ranged(std::string type, std::uint64_t first, std::uint64_t last, std::uint64_t size) {
  Headers headers = media(std::move(type), last - first + 1);
  headers.emplace_back("Content-Range", "bytes " + std::to_string(first) + "-" +
                                            std::to_string(last) + "/" + std::to_string(size));
  return headers;
}

Headers with_cors(Headers headers, const std::string& origin) {
  // The position is after the four headers from media() and before the Content-Range that ranged()
  // appends, so one helper fits both whole and partial replies.
  headers.insert(headers.begin() + 4, {{"Access-Control-Allow-Origin", origin}, {"Vary", "Origin"}});
  return headers;
}

// The headers of a plain text reply. The length is that of the text even for HEAD, where the text
// itself is not sent.
Headers text(std::string_view body) {
  return {{"Content-Type", "text/plain; charset=utf-8"}, {"Content-Length", std::to_string(body.size())}};
}

Headers unsatisfiable(std::uint64_t size) {
  return {{"Content-Range", "bytes */" + std::to_string(size)}, {"Content-Length", "0"}};
}

class MediaServerTest : public testing::MediaServerFixture {
 protected:
  // The files come first and the server last; start_server also fills in port_ and prefix_, which
  // host() and get() need.
  void SetUp() override {
    library_ = temp_ / "library";
    const auto project = library_ / "proj-1";
    // 10 MiB, more than the 4 MiB that one reply to an open-ended range carries, so the cut is
    // visible.
    write_pattern(project / "picture.mp4", 10'485'760);
    write_pattern(project / "master" / "mix.wav", 1000);
    write_pattern(project / "processed" / "preview" / ".cache" / "l12.wav", 1000);
    write_pattern(project / "processed" / "preview" / "p-1.wav", 1000);
    write_pattern(project / "processed" / "cue_1.wav", 1000);
    write_pattern(project / "stems" / "original-voice.flac", 1000);
    write_pattern(project / "stems" / "original.json", 1000);
    write_pattern(project / "takes" / "l1-t1.wav", 1000);
    write_pattern(project / "takes" / "trash" / "l1-t2.wav", 1000);
    // With ".wav" this name has 80 characters and is served; the next one has 81 and is answered
    // 404.
    write_pattern(project / "ai" / (std::string(76, 'a') + ".wav"), 1000);
    write_pattern(project / "ai" / (std::string(77, 'a') + ".wav"), 1000);
    // An empty file has no byte that a range could name, so "bytes=0-" gets 416 while a request
    // without a range gets 200 and an empty body.
    write_pattern(project / "room-tone.wav", 0);
    write_pattern(project / "picture-silent.mp4", 1000);
    write_pattern(temp_ / "outside.wav", 1000);
    std::filesystem::create_symlink(temp_ / "outside.wav", project / "master" / "link.wav");
    // Unlike link.wav, this link points at a file that is itself served. It is still expected to
    // give 404, so being a link is enough to be refused.
    std::filesystem::create_symlink(project / "master" / "mix.wav", project / "master" / "same.wav");
    // An ordinary blocking open of a FIFO for reading waits until a writer comes. The expected 404
    // shows that such an entry is turned down without holding a worker.
    ASSERT_EQ(::mkfifo((project / "master" / "fifo.wav").c_str(), 0644), 0);
    std::filesystem::create_directories(project / "master" / "dir.wav");
    // Linked folders: a project folder, a project's subfolder pointing inside the library
    // and one pointing outside it.
    std::filesystem::create_symlink(project, library_ / "proj-2");
    std::filesystem::create_directories(library_ / "proj-3");
    std::filesystem::create_symlink(project / "master", library_ / "proj-3" / "master");
    write_pattern(temp_ / "elsewhere" / "original-voice.flac", 1000);
    std::filesystem::create_symlink(temp_ / "elsewhere", library_ / "proj-3" / "stems");
    start_server([](MediaRequest& request) { serve_media(request, kOrigins); });
  }

  // Sends one request under the secret prefix on a connection of its own, with the right Host
  // added in front. Tests of a wrong Host or secret call http_exchange themselves. No patience is
  // set here, so a reply that never comes blocks the test.
  std::optional<HttpAnswer> get(std::string_view method, const std::string& path,
                                std::vector<std::string> headers = {}) {
    headers.insert(headers.begin(), host());
    return http_exchange(port_, method, prefix_ + path, headers);
  }

  std::filesystem::path library_;
};

TEST_F(MediaServerTest, TheBaseAddressIsLoopbackWithAFreshSecret) {
  EXPECT_TRUE(server_->base_address().starts_with(server_->origin() + "/"));
  EXPECT_TRUE(server_->origin().starts_with("http://127.0.0.1:"));
  // The slash and 32 characters of secret; start_server has already dropped the slash that ends
  // the base address.
  EXPECT_EQ(prefix_.size(), 33u);
  auto other = MediaServer::start([](MediaRequest&) {});
  ASSERT_TRUE(other);
  EXPECT_NE((*other)->base_address(), server_->base_address());
  // Two servers running at once have different ports, so their whole addresses differ anyway.
  // Cutting off the origin compares the secrets alone.
  EXPECT_NE((*other)->base_address().substr((*other)->origin().size()), prefix_ + "/");
}

// Each row is one request on a fresh connection with the complete reply expected. The HEAD rows
// repeat a GET row's status and headers with an empty body.
TEST_F(MediaServerTest, RequestsAreAnsweredByTheAllowListRangesAndLimits) {
  struct Case {
    std::string method;
    std::string path;
    std::vector<std::string> headers;
    int status;
    Headers expected_headers;
    std::string body;
  };
  const std::string big = "/proj-1/picture.mp4";
  const std::string wav = "/proj-1/master/mix.wav";
  const std::string nf = "not found";
  // An open-ended range is cut to 4194304 bytes, so "bytes=0-" ends at 4194303, while one from
  // 10000000 reaches the end of the file first, at 10485759. A range that is malformed or cannot
  // be met gives 416, not the whole file. Paths are compared as written: "%2E" is not decoded to a
  // dot, and a doubled slash is accepted right after the prefix but not further on. OPTIONS on an
  // unknown path gives 405, which shows the method is judged before the path.
  const std::vector<Case> cases = {
      // Ranges.
      {"GET", big, {"Range: bytes=0-"}, 206, ranged("video/mp4", 0, 4194303, 10485760), pattern(0, 4194303)},
      {"HEAD", big, {"Range: bytes=0-"}, 206, ranged("video/mp4", 0, 4194303, 10485760), ""},
      {"GET", big, {"Range: bytes=10000000-"}, 206, ranged("video/mp4", 10000000, 10485759, 10485760),
       pattern(10000000, 10485759)},
      {"GET", wav, {"Range: bytes=-500"}, 206, ranged("audio/wav", 500, 999, 1000), pattern(500, 999)},
      {"GET", wav, {"Range: bytes=-5000"}, 206, ranged("audio/wav", 0, 999, 1000), pattern(0, 999)},
      {"GET", wav, {"Range: bytes=500-99999"}, 206, ranged("audio/wav", 500, 999, 1000), pattern(500, 999)},
      {"GET", wav, {"range: bytes=3-3"}, 206, ranged("audio/wav", 3, 3, 1000), pattern(3, 3)},
      {"GET", wav, {"Range: bytes=1000-"}, 416, unsatisfiable(1000), ""},
      {"GET", wav, {"Range: bytes=-0"}, 416, unsatisfiable(1000), ""},
      {"GET", wav, {"Range: bytes=0-1,5-9"}, 416, unsatisfiable(1000), ""},
      {"GET", wav, {"Range: bytes=9-3"}, 416, unsatisfiable(1000), ""},
      {"GET", wav, {"Range: bytes=x-"}, 416, unsatisfiable(1000), ""},
      {"GET", wav, {"Range: Bytes=0-"}, 416, unsatisfiable(1000), ""},
      {"HEAD", wav, {"Range: Bytes=0-"}, 416, unsatisfiable(1000), ""},
      // A Range value with a byte above 127 counts as no range.
      {"GET", wav, {"Range: bytes=\xC3\xA9-"}, 200, media("audio/wav", 1000), pattern(0, 999)},
      {"GET", "/proj-1/room-tone.wav", {}, 200, media("audio/wav", 0), ""},
      {"GET", "/proj-1/room-tone.wav", {"Range: bytes=0-"}, 416, unsatisfiable(0), ""},
      // Whole files, paths and types.
      {"GET", wav, {}, 200, media("audio/wav", 1000), pattern(0, 999)},
      {"HEAD", wav, {}, 200, media("audio/wav", 1000), ""},
      {"GET", "//proj-1/master/mix.wav?t=3", {}, 200, media("audio/wav", 1000), pattern(0, 999)},
      {"GET", "/proj-1/processed/preview/.cache/l12.wav", {}, 200, media("audio/wav", 1000), pattern(0, 999)},
      {"GET", "/proj-1/processed/preview/p-1.wav", {}, 200, media("audio/wav", 1000), pattern(0, 999)},
      {"GET", "/proj-1/processed/cue_1.wav", {}, 200, media("audio/wav", 1000), pattern(0, 999)},
      {"GET", "/proj-1/stems/original-voice.flac", {}, 200, media("audio/flac", 1000), pattern(0, 999)},
      {"GET", "/proj-1/picture-silent.mp4", {}, 200, media("video/mp4", 1000), pattern(0, 999)},
      {"GET", "/proj-1/takes/l1-t1.wav", {}, 200, media("audio/wav", 1000), pattern(0, 999)},
      {"GET", "/proj-1/takes/trash/l1-t2.wav", {}, 200, media("audio/wav", 1000), pattern(0, 999)},
      {"GET", "/proj-1/ai/" + std::string(76, 'a') + ".wav", {}, 200, media("audio/wav", 1000), pattern(0, 999)},
      // The method comes before the path.
      {"POST", wav, {}, 405, text("method"), "method"},
      {"OPTIONS", "/nothing", {}, 405, text("method"), "method"},
      {"DELETE", wav, {}, 405, text("method"), "method"},
      // Outside the allow-list, or not a plain file there.
      {"GET", "/Proj-1/picture.mp4", {}, 404, text(nf), nf},
      {"GET", "/proj-1", {}, 404, text(nf), nf},
      {"GET", "/proj-1/", {}, 404, text(nf), nf},
      {"GET", "/proj-1//picture.mp4", {}, 404, text(nf), nf},
      {"GET", "/proj-1/picture.mp4/", {}, 404, text(nf), nf},
      {"GET", "/proj-1/picture%2Emp4", {}, 404, text(nf), nf},
      {"GET", "/proj-1/master/mix.WAV", {}, 404, text(nf), nf},
      {"GET", "/proj-1/master/.mix.wav", {}, 404, text(nf), nf},
      {"GET", "/proj-1/processed/a..b.wav", {}, 404, text(nf), nf},
      {"GET", "/proj-1/stems/original.json", {}, 404, text(nf), nf},
      {"GET", "/proj-1/ai/" + std::string(77, 'a') + ".wav", {}, 404, text(nf), nf},
      {"GET", "/proj-1/master/missing.wav", {}, 404, text(nf), nf},
      {"GET", "/proj-1/master/link.wav", {}, 404, text(nf), nf},
      {"GET", "/proj-1/master/same.wav", {}, 404, text(nf), nf},
      {"GET", "/proj-1/master/fifo.wav", {}, 404, text(nf), nf},
      {"GET", "/proj-1/master/dir.wav", {}, 404, text(nf), nf},
      {"GET", "/proj-2/master/mix.wav", {}, 404, text(nf), nf},
      {"GET", "/proj-3/master/mix.wav", {}, 404, text(nf), nf},
      {"GET", "/proj-3/stems/original-voice.flac", {}, 404, text(nf), nf},
      {"GET", "/" + std::string(65, 'p') + "/picture.mp4", {}, 404, text(nf), nf},
      // Ways out of the project folder.
      {"GET", "/../outside.wav", {}, 404, text(nf), nf},
      {"GET", "/proj-1/../../outside.wav", {}, 404, text(nf), nf},
      {"GET", "/proj-1/master/../../../outside.wav", {}, 404, text(nf), nf},
      {"GET", "/proj-1/master/%2e%2e%2f%2e%2e%2foutside.wav", {}, 404, text(nf), nf},
      {"GET", "/../library/proj-1/master/mix.wav", {}, 404, text(nf), nf},
      {"GET", "/proj-1/takes/trash/../../master/mix.wav", {}, 404, text(nf), nf},
      // Cross-origin headers for the allowed page origins only, never on errors.
      {"GET", wav, {"Origin: app://localhost"}, 200, with_cors(media("audio/wav", 1000), "app://localhost"),
       pattern(0, 999)},
      {"GET", wav, {"Origin: http://127.0.0.1:5185", "Range: bytes=0-1"}, 206,
       with_cors(ranged("audio/wav", 0, 1, 1000), "http://127.0.0.1:5185"), pattern(0, 1)},
      {"GET", wav, {"Origin: http://evil.example"}, 200, media("audio/wav", 1000), pattern(0, 999)},
      {"GET", wav, {"Origin: APP://localhost"}, 200, media("audio/wav", 1000), pattern(0, 999)},
      {"GET", wav, {"Origin: null"}, 200, media("audio/wav", 1000), pattern(0, 999)},
      {"GET", "/proj-1/master/missing.wav", {"Origin: app://localhost"}, 404, text(nf), nf},
  };
  for (const Case& c : cases) {
    // Names the failing row by method, path and last header, since all rows share the checks
    // below.
    SCOPED_TRACE(c.method + " " + c.path + (c.headers.empty() ? "" : " " + c.headers.back()));
    const auto answer = get(c.method, c.path, c.headers);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->headers, c.expected_headers);
    // Compared inside EXPECT_TRUE so that a mismatch prints the size and not megabytes of raw
    // bytes.
    EXPECT_TRUE(answer->body == c.body) << "body of " << answer->body.size() << " bytes";
  }
}

TEST_F(MediaServerTest, WholeFilesStopAt128MebibytesWithoutAUsableRange) {
  const auto master = library_ / "proj-1" / "master";
  // 128 * 1024 * 1024 = 134217728, so edge.wav is exactly at the limit and over.wav is one byte
  // past it.
  write_sparse(master / "edge.wav", 134'217'728);
  write_sparse(master / "over.wav", 134'217'729);

  const auto whole = get("GET", "/proj-1/master/edge.wav");
  ASSERT_TRUE(whole);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->headers, media("audio/wav", 134'217'728));
  EXPECT_EQ(whole->body.size(), 134'217'728u);

  const std::string too_large = "too large without a range";
  struct Case {
    std::string method;
    std::vector<std::string> headers;
    int status;
    Headers expected;
  };
  // A Range value with a byte above 127 counts as absent, so it meets the size limit like a
  // request without a range. The literal is split after \xFF because the 0 that follows would
  // otherwise be read as another hex digit of the escape. The last row shows that the limit does
  // not apply to a usable range.
  const std::vector<Case> cases = {
      {"GET", {}, 413, text(too_large)},
      {"HEAD", {}, 413, text(too_large)},
      {"GET", {"Range: bytes=\xFF" "0-"}, 413, text(too_large)},
      {"GET", {"Range: bytes=134217000-"}, 206, ranged("audio/wav", 134217000, 134217728, 134217729)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + (c.headers.empty() ? "" : " " + c.headers[0]));
    const auto answer = get(c.method, "/proj-1/master/over.wav", c.headers);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->headers, c.expected);
    // Only GET carries the refusal text; HEAD has the same headers and no body. The range holds
    // 134217728 - 134217000 + 1 = 729 bytes, all zero because they lie in the hole.
    EXPECT_EQ(answer->body, c.status == 413 && c.method == "GET" ? too_large
                            : c.status == 206 ? std::string(729, '\0') : "");
  }
}

// Changes one part of a good request at a time: the secret, the form of the target or the Host.
// The first row is the unchanged request, which proves that the others fail for their change
// alone.
TEST_F(MediaServerTest, OnlyRequestsWithTheSecretAndTheExactHostReachTheFiles) {
  const std::string path = "/proj-1/master/mix.wav";
  const std::string good_host = host();
  // The prefix without its leading slash, so rows can put something else before, inside or after
  // the secret.
  const std::string secret = prefix_.substr(1);
  // The secret with its last digit changed to another one.
  const std::string near_secret = secret.substr(0, 31) + (secret.back() == '0' ? "1" : "0");
  struct Case {
    std::string method;
    std::string target;
    std::vector<std::string> headers;
    int status;
  };
  const std::vector<Case> cases = {
      {"GET", prefix_ + path, {good_host}, 200},
      {"GET", path, {good_host}, 404},
      {"GET", "/" + secret, {good_host}, 404},
      {"GET", "/" + secret + "x" + path, {good_host}, 404},
      {"GET", "/" + near_secret + path, {good_host}, 404},
      {"GET", "/" + secret.substr(1) + path, {good_host}, 404},
      {"GET", "//" + secret + path, {good_host}, 404},
      {"GET", "http://127.0.0.1:" + std::to_string(port_) + prefix_ + path, {good_host}, 404},
      {"POST", path, {good_host}, 404},
      {"GET", prefix_ + path, {"Host: localhost:" + std::to_string(port_)}, 404},
      {"GET", prefix_ + path, {"Host: 127.0.0.1"}, 404},
      {"GET", prefix_ + path, {"Host: attacker.example"}, 404},
      {"GET", prefix_ + path, {"Host: 127.0.0.1:" + std::to_string(port_ + 1)}, 404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target + " " + c.headers[0]);
    const auto answer = http_exchange(port_, c.method, c.target, c.headers);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, c.status);
    // A refusal has the same body as a missing file, so the reply does not tell which check turned
    // the request away.
    EXPECT_EQ(answer->body, c.status == 200 ? pattern(0, 999) : "not found");
  }
  // Without a Host, or with two, the request is malformed.
  for (const std::vector<std::string>& hosts :
       {std::vector<std::string>{}, std::vector<std::string>{good_host, good_host}}) {
    // HTTP/1.1 asks for exactly one Host header, so these get 400 even though the secret is right,
    // unlike a single wrong Host, which gets 404.
    const auto answer = http_exchange(port_, "GET", prefix_ + path, hosts);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 400);
  }
}

TEST_F(MediaServerTest, OneConnectionCarriesSeveralRepliesFramedByTheirLength) {
  HttpConnection connection(port_);
  const std::string path = prefix_ + "/proj-1/master/mix.wav";
  // All five requests leave in one send before any reply is read. The server must answer them in
  // order and keep the connection open after the 416 and the 404.
  connection.send(testing::request_text("HEAD", path, {host()}) +
                  testing::request_text("GET", path, {host(), "Range: bytes=10-19"}) +
                  testing::request_text("GET", path, {host(), "Range: bytes=2000-"}) +
                  testing::request_text("GET", prefix_ + "/proj-1/nothing", {host()}) +
                  testing::request_text("GET", path, {host(), "Connection: close"}));
  // The flags must follow the order of the requests. Reading the HEAD reply with false would take
  // the next 1000 bytes of the stream, which belong to later replies, as its body.
  const auto head = connection.receive(true);
  const auto range = connection.receive(false);
  const auto unsatisfied = connection.receive(false);
  const auto missing = connection.receive(false);
  const auto last = connection.receive(false);
  ASSERT_TRUE(head && range && unsatisfied && missing && last);
  EXPECT_EQ(head->headers, media("audio/wav", 1000));
  EXPECT_EQ(range->body, pattern(10, 19));
  EXPECT_EQ(unsatisfied->status, 416);
  EXPECT_EQ(missing->body, "not found");
  EXPECT_EQ(last->body, pattern(0, 999));
  // The server confirms the requested close with a header placed after the usual ones.
  EXPECT_EQ(last->headers.back(), (std::pair<std::string, std::string>{"Connection", "close"}));
  EXPECT_FALSE(connection.receive(false));  // closed after the last
}

TEST(MediaWorkers, WithoutALibraryNothingIsQueuedAndNoWorkerStarts) {
  testing::TempFolder temp;
  // This studio has no library, as the expected reply says; the loop below also tries having no
  // studio at all. Both must end in the same answer.
  const Studio studio(temp / "settings.json", temp.path(),
                      Result<std::filesystem::path>("/usr/bin/ffmpeg"), std::nullopt);
  std::atomic<int> served = 0;
  MediaWorkers workers([&](MediaRequest&) { ++served; });
  // The cast gives both entries the same type, which a braced list in a range-for needs.
  for (const Studio* state : {&studio, static_cast<const Studio*>(nullptr)}) {
    std::optional<MediaReply> reply;
    workers.studio_protocol(state, SchemeRequest{"GET", "/p/picture.mp4", {}},
                            [&](MediaReply r) { reply = std::move(r); });
    // Checked straight after the call with no waiting, so the answer has to be given before
    // studio_protocol returns.
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
    EXPECT_EQ(reply->body, "no library");
  }
  // The refusal must not have started a worker thread, and the handler must not have run.
  EXPECT_EQ(workers.live_workers(), 0u);
  EXPECT_EQ(served, 0);
}

// Four requests in service and 64 waiting: the next one is refused at once, and the
// waiting ones are all served once the workers are free.
TEST_F(MediaServerTest, AFullQueueIsAnsweredBusyAtOnce) {
  // The mutex guards entered and released. The one condition variable serves both directions:
  // workers announce that they have entered, and the test announces that they may go on.
  std::mutex mutex;
  std::condition_variable changed;
  int entered = 0;
  bool released = false;
  const auto release = [&] {
    {
      // The flag changes under the lock, so a worker cannot check it, find it false and then miss
      // the notification before it sleeps.
      std::lock_guard lock(mutex);
      released = true;
    }
    changed.notify_all();
  };
  // Held workers are let go however the test ends, so a failed check never wedges the
  // server's stop.
  struct ReleaseAtEnd {
    // Declared after the mutex and the condition variable, so it is destroyed before them. After a
    // normal run it releases a second time, which changes nothing because the flag stays true.
    std::function<void()> release;
    ~ReleaseAtEnd() { release(); }
  } release_at_end{release};
  // Replaces the server from SetUp. Each worker counts itself in and then waits inside the
  // handler, so it stays occupied until the release.
  start_server([&](MediaRequest& request) {
    std::unique_lock lock(mutex);
    ++entered;
    changed.notify_all();
    changed.wait(lock, [&] { return released; });
    // Serving happens without the lock, so the released workers do not wait for one another.
    lock.unlock();
    serve_media(request, kOrigins);
  });
  // Built only after start_server, because the new server has another port and secret.
  const std::string request = testing::request_text("GET", prefix_ + "/proj-1/master/mix.wav", {host()});
  std::vector<std::unique_ptr<HttpConnection>> serving;
  for (std::size_t i = 0; i < kMediaWorkers; ++i) {
    serving.push_back(std::make_unique<HttpConnection>(port_));
    serving.back()->send(request);
  }
  {
    std::unique_lock lock(mutex);
    // All four workers must be inside the handler before the queue is filled. A request not yet
    // taken by a worker would itself count as waiting and upset the counts below.
    ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return entered == 4; }));
  }
  // The queue is filled one request at a time, each seen waiting before the next is sent,
  // so no connection is ever left silent long enough to be closed to make room.
  const auto queue_reaches = [&](std::size_t count) {
    // 3000 rounds of 10 ms give up after about 30 seconds. The count is polled because it changes
    // on the server's side, some time after send returns.
    for (int round = 0; round < 3000; ++round) {
      if (server_->waiting_requests() == count) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  std::vector<std::unique_ptr<HttpConnection>> waiting;
  for (std::size_t i = 0; i < kMediaQueueCapacity; ++i) {
    waiting.push_back(std::make_unique<HttpConnection>(port_));
    waiting.back()->send(request);
    ASSERT_TRUE(queue_reaches(i + 1)) << "request " << i;
  }
  // One more is answered "busy" at once, while the workers are still held.
  auto refused = std::make_unique<HttpConnection>(port_);
  refused->send(request);
  const auto busy = refused->receive(false);
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->status, 503);
  EXPECT_EQ(busy->headers, text("busy"));
  EXPECT_EQ(busy->body, "busy");
  // The refused request took no place in the queue and pushed none of the waiting ones out.
  EXPECT_EQ(server_->waiting_requests(), kMediaQueueCapacity);
  {
    // Still four entered, so the "busy" reply was given without a worker running the handler for
    // it.
    std::lock_guard lock(mutex);
    EXPECT_EQ(entered, 4);
  }

  release();
  int served = 0;
  // The connections are read in turn, but the replies may be produced in any order, as each waits
  // in its own socket.
  for (auto* group : {&serving, &waiting}) {
    for (auto& connection : *group) {
      const auto answer = connection->receive(false);
      ASSERT_TRUE(answer);
      EXPECT_EQ(answer->status, 200);
      served += answer->body == pattern(0, 999) ? 1 : 0;
    }
  }
  // 4 requests in service and 64 waiting make 68; the refused one is not counted.
  EXPECT_EQ(served, 68);
}

// A request whose serving throws gets 500 and the failure is reported; its worker serves
// on, so failures never use the workers up.
TEST_F(MediaServerTest, AWorkerWhoseServingFailsIsReportedAndServesOn) {
  // Atomic because several workers may run the handler at the same time.
  std::atomic<int> calls = 0;
  start_server([&calls](MediaRequest& request) {
    // The first 2 * 4 = 8 calls throw, twice the number of workers. If a failure cost a worker,
    // none would be left after four and the later requests would get no reply.
    if (++calls <= 2 * static_cast<int>(kMediaWorkers)) throw std::runtime_error("serving failed");
    serve_media(request, kOrigins);
  });
  ::testing::internal::CaptureStderr();
  // One request at a time: each waits for its 500 before the next is sent, so all eight throwing
  // calls are over when the loop ends.
  for (std::size_t i = 0; i < 2 * kMediaWorkers; ++i) {
    const auto dropped = get("GET", "/proj-1/master/mix.wav");
    ASSERT_TRUE(dropped);
    EXPECT_EQ(dropped->status, 500);
  }
  const std::string reported = ::testing::internal::GetCapturedStderr();
  // One report with the exception's own text is enough here; the eight failures are not counted in
  // the output.
  EXPECT_NE(reported.find("media worker: serving a request failed: serving failed"),
            std::string::npos) << reported;
  std::vector<std::unique_ptr<HttpConnection>> clients;
  // Five requests, one more than there are workers, are all sent before any reply is read, so at
  // least one worker has to serve twice.
  for (std::size_t i = 0; i < kMediaWorkers + 1; ++i) {
    clients.push_back(std::make_unique<HttpConnection>(port_));
    clients.back()->send(testing::request_text("GET", prefix_ + "/proj-1/master/mix.wav", {host()}));
  }
  for (auto& client : clients) {
    const auto served = client->receive(false);
    ASSERT_TRUE(served);
    EXPECT_EQ(served->status, 200);
    EXPECT_EQ(served->body, pattern(0, 999));
  }
}

}  // namespace
}  // namespace dubdesk
