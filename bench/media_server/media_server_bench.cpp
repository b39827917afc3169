// Range-request throughput of the media server against a baseline server on loopback
// serving the same file: both read the file in the 4 MiB ranges a media element asks for,
// over one kept-alive connection, for the same number of rounds. Before it, the server's
// peak memory above idle while 12 clients that stopped reading each ask for a whole
// 128 MiB file.
//
//   media_server_bench <library folder> <baseline port>
// The library holds "bench/picture.mp4" and the 128 MiB "bench/stalled.mp4"; the baseline
// serves the library folder as its root.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "library/studio.hpp"
#include "media/media_server.hpp"
#include "media/serve_media.hpp"

namespace {

constexpr int kRounds = 20;
constexpr int kStalledReaders = 12;

// A "Vm…:" figure of /proc/self/status in KiB.
long status_kib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field + ":")) return std::atol(line.c_str() + field.size() + 1);
  }
  return -1;
}

// Connections that ask for the whole file and never read a byte of the reply.
std::vector<int> stalled_readers(const std::string& address, const std::string& target) {
  const std::size_t port_at = address.rfind(':') + 1;
  const std::size_t path_at = address.find('/', port_at);
  const std::string host = address.substr(7, path_at - 7);  // after "http://"
  const std::string request = "GET " + address.substr(path_at) + target + " HTTP/1.1\r\nHost: " +
                              host + "\r\n\r\n";
  std::vector<int> sockets;
  for (int i = 0; i < kStalledReaders; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(std::stoi(address.substr(port_at, path_at - port_at))));
    peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof(peer)) != 0 ||
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
      std::fprintf(stderr, "a stalled reader could not send its request\n");
      std::exit(1);
    }
    sockets.push_back(fd);
  }
  return sockets;
}

std::size_t count_bytes(char*, std::size_t size, std::size_t count, void* total) {
  *static_cast<std::uint64_t*>(total) += size * count;
  return size * count;
}

// Seconds to read the whole file kRounds times in ranges of kMaxRangeReply bytes; negative
// when a reply is not the expected 206 of the expected length.
double time_ranges(const std::string& url, std::uint64_t size) {
  CURL* curl = curl_easy_init();
  std::uint64_t received = 0;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, count_bytes);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &received);
  const auto start = std::chrono::steady_clock::now();
  bool failed = false;
  for (int round = 0; round < kRounds && !failed; ++round) {
    for (std::uint64_t first = 0; first < size && !failed; first += dubdesk::kMaxRangeReply) {
      const std::uint64_t last = std::min(size, first + dubdesk::kMaxRangeReply) - 1;
      const std::string range = std::to_string(first) + "-" + std::to_string(last);
      curl_easy_setopt(curl, CURLOPT_RANGE, range.c_str());
      const std::uint64_t before = received;
      long status = 0;
      failed = curl_easy_perform(curl) != CURLE_OK ||
               curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
               status != 206 || received - before != last - first + 1;
    }
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  curl_easy_cleanup(curl);
  return failed ? -1.0 : took.count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: media_server_bench <library folder> <baseline port>\n");
    return 2;
  }
  const std::filesystem::path library = argv[1];
  const std::uint64_t size = std::filesystem::file_size(library / "bench" / "picture.mp4");
  auto studio = std::make_shared<dubdesk::Studio>(library / "settings.json", library,
                                                  dubdesk::Result<std::filesystem::path>("ffmpeg"),
                                                  library);
  auto server = dubdesk::MediaServer::start(
      [](dubdesk::MediaRequest& request) { dubdesk::serve_media(request, {}); });
  if (!server) {
    std::fprintf(stderr, "the media server failed to start\n");
    return 1;
  }
  (*server)->use_studio(studio);
  curl_global_init(CURL_GLOBAL_DEFAULT);

  // Idle: the server has started its workers with one small reply.
  time_ranges((*server)->base_address() + "bench/picture.mp4", dubdesk::kMaxRangeReply);
  const long idle_kib = status_kib("VmRSS");
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const std::vector<int> stalled = stalled_readers((*server)->base_address(), "bench/stalled.mp4");
  std::this_thread::sleep_for(std::chrono::seconds(3));  // every reply as far as it gets
  const long peak_kib = status_kib("VmHWM");
  for (const int fd : stalled) ::close(fd);
  const std::string ours = (*server)->base_address() + "bench/picture.mp4";
  const std::string baseline = "http://127.0.0.1:" + std::string(argv[2]) + "/bench/picture.mp4";
  time_ranges(ours, size);  // warm the page cache and both servers
  time_ranges(baseline, size);
  const double ours_seconds = time_ranges(ours, size);
  const double baseline_seconds = time_ranges(baseline, size);
  if (ours_seconds < 0 || baseline_seconds < 0) {
    std::fprintf(stderr, "a range reply was wrong\n");
    return 1;
  }
  const double megabytes = static_cast<double>(size) * kRounds / 1048576.0;
  std::printf("peak memory with %d stalled readers of a 128 MiB file: %.1f MiB above idle "
              "(goal: under 64 MiB)\n",
              kStalledReaders, static_cast<double>(peak_kib - idle_kib) / 1024.0);
  std::printf("media server: %.0f MiB/s\n", megabytes / ours_seconds);
  std::printf("baseline:     %.0f MiB/s\n", megabytes / baseline_seconds);
  std::printf("ratio (media server / baseline throughput): %.2f\n", baseline_seconds / ours_seconds);
  return 0;
}
