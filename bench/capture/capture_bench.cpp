// A long capture from the private sound server's pipe source, fed at the sample clock:
// how far the block stamps stray from the ideal clock (48000 frames a second through the
// median of the stamps), and how many blocks were dropped.
// Usage: capture_bench SECONDS (inside tests/audio/pulse-rig.sh run)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_block.hpp"
#include "audio/capture.hpp"
#include "audio/pulse/pulse_system.hpp"

namespace {

using namespace dubdesk;

struct Stamp {
  double f0;
  std::uint32_t frames;
  double host;
  bool gap;
};

// Keeps only the headers of the blocks.
class StampChannel final : public Channel {
 public:
  bool send(std::span<const std::byte> message) override {
    std::uint32_t kind = 0;
    std::memcpy(&kind, message.data(), 4);
    std::lock_guard lock(mutex_);
    // The levels messages that go beside the blocks are passed over.
    if (kind == kLossKind) lost = true;
    if (kind != kBlockKind) return true;
    Stamp stamp{};
    std::uint16_t gap = 0;
    std::memcpy(&gap, message.data() + 14, 2);
    std::memcpy(&stamp.frames, message.data() + 16, 4);
    std::memcpy(&stamp.f0, message.data() + 20, 8);
    std::memcpy(&stamp.host, message.data() + 28, 8);
    stamp.gap = gap != 0;
    stamps.push_back(stamp);
    return true;
  }
  std::mutex mutex_;
  std::vector<Stamp> stamps;
  bool lost = false;
};

bool feed(const std::string& fifo, double seconds) {
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  constexpr std::size_t kPiece = 480;
  std::vector<float> piece(kPiece, 0.25f);
  const auto total = static_cast<std::size_t>(seconds * 48000);
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t at = 0; at < total; at += kPiece) {
    if (::write(fd, piece.data(), sizeof(float) * kPiece) < 0) break;
    std::this_thread::sleep_until(start +
                                  std::chrono::microseconds((at + kPiece) * 1'000'000 / 48000));
  }
  ::close(fd);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 600;
  const char* folder = std::getenv("DUBDESK_RIG_FOLDER");
  if (folder == nullptr || seconds <= 0) {
    std::fprintf(stderr, "usage: pulse-rig.sh run capture_bench SECONDS\n");
    return 2;
  }
  Capture capture;
  PulseSystem system;
  auto channel = std::make_shared<StampChannel>();
  auto opened = open_input(capture, system, "pulse:rig_pipe", channel);
  if (!opened) {
    std::fprintf(stderr, "open: %s\n", error_text(opened.error()).c_str());
    return 1;
  }
  // The page asks for the samples of a take it records; without that only levels come.
  take_samples(capture, opened->epoch, 1, true);
  if (!feed(std::string(folder) + "/pipe-source", seconds)) {
    std::fprintf(stderr, "the pipe source cannot be opened for writing\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  stop_capture(capture, opened->epoch);

  std::lock_guard lock(channel->mutex_);
  const auto& stamps = channel->stamps;
  if (stamps.empty()) {
    std::fprintf(stderr, "no block arrived%s\n", channel->lost ? " (the capture was lost)" : "");
    return 1;
  }
  // The ideal clock runs at 48000 frames a second from the median offset of all stamps, so
  // that no single block (the first one, say) sets where it lies.
  std::vector<double> offsets;
  for (const Stamp& s : stamps) offsets.push_back(s.host - s.f0 * 1000.0 / 48000.0);
  std::nth_element(offsets.begin(), offsets.begin() + offsets.size() / 2, offsets.end());
  const double origin = offsets[offsets.size() / 2];
  std::vector<double> errors;
  std::size_t gaps = 0;
  double frames = 0;
  for (const Stamp& s : stamps) {
    const double ideal = origin + s.f0 * 1000.0 / 48000.0;
    errors.push_back(std::abs(s.host - ideal));
    gaps += s.gap ? 1 : 0;
    frames += s.frames;
  }
  std::sort(errors.begin(), errors.end());
  const double max_error = errors.back();
  const double p99 = errors[static_cast<std::size_t>(0.99 * (errors.size() - 1))];
  // Dropped: blocks that began after a gap, and the 40 ms blocks the frames missing would fill.
  const double missing = seconds * 48000 - frames;
  const auto dropped = gaps + static_cast<std::size_t>(std::max(0.0, std::round(missing / 1920)));
  std::printf("blocks:            %zu over %.0f s%s\n", stamps.size(), seconds,
              channel->lost ? " (the capture was lost)" : "");
  std::printf("99th percentile:   %.3f ms\n", p99);
  std::printf("maximum error:     %.3f ms\n", max_error);
  std::printf("dropped blocks:    %zu\n", dropped);
  std::printf("ratio:             %.3f (maximum error over the 2 ms goal; goal at most 1, 0 dropped)\n",
              max_error / 2.0);
  return 0;
}
