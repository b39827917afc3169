// Plays as the studio starts them, on the private sound server, recorded from the null
// sink's monitor: each one decodes the film's first two seconds from the key on, plays them
// (the rest fed on as it plays) with three count-in beeps, and is stopped after it. The bed
// goes to the left channel only and the beeps to both, so that the right channel holds the
// beeps alone. Per run of plays it prints the worst beep error against the film's own sound,
// the worst placement of the monitor's recording on the capture clock against the output's
// clock, the key to the first sound heard (median and worst), the server's underflows and
// the holes heard in the film's sound, per 100 plays.
// Usage: transport_bench FFMPEG FILM PLAYS LABEL (inside tests/audio/pulse-rig.sh run)
#include <pulse/channelmap.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/audio_clock.hpp"
#include "audio/output_engine.hpp"
#include "audio/pulse/pulse_device.hpp"
#include "audio/pulse/pulse_system.hpp"
#include "mix/bed_audio.hpp"

namespace {

using namespace dubdesk;
using namespace std::chrono_literals;

constexpr std::int64_t kRate = 48000;
constexpr std::int64_t kFirstPiece = 2 * kRate;   // what a play decodes before it answers
constexpr std::int64_t kPlayFrames = 3 * kRate;   // each play's span
constexpr std::int64_t kHoleFrames = kRate / 1000; // a run of silence this long is a hole

class NullChannel final : public Channel {
 public:
  bool send(std::span<const std::byte>) override { return true; }
};

// The monitor's frames (both channels) with the capture clock's host time of each packet.
class Monitor {
 public:
  bool open() {
    PulseDeviceInfo info;
    info.name = "rig_out.monitor";
    info.spec = {PA_SAMPLE_FLOAT32NE, 48000, 2};
    pa_channel_map_init_stereo(&info.map);
    device_ = std::make_unique<PulseDevice>(info);
    StreamCallbacks callbacks;
    callbacks.data = [this](std::span<const float> samples, std::uint32_t frames, double time_ns) {
      std::lock_guard lock(mutex_);
      stamps_.emplace_back(left_.size(), time_ns);
      // A hole the server reports comes without samples: silence in its place.
      const bool held = samples.data() != nullptr && samples.size() >= 2 * std::size_t{frames};
      for (std::uint32_t f = 0; f < frames; ++f) {
        left_.push_back(held ? samples[2 * f] : 0.0f);
        right_.push_back(held ? samples[2 * f + 1] : 0.0f);
      }
    };
    callbacks.error = [](StreamErrorKind) {};
    auto stream = device_->build_input_stream(2, 48000, std::move(callbacks));
    if (!stream || !(*stream)->start()) return false;
    stream_ = std::move(*stream);
    return true;
  }
  std::size_t frames() const {
    std::lock_guard lock(mutex_);
    return left_.size();
  }
  // The host time (ns) at which the recorded frame was captured.
  double host_ns(std::size_t frame) const {
    std::lock_guard lock(mutex_);
    auto it = std::upper_bound(stamps_.begin(), stamps_.end(), frame,
                               [](std::size_t f, const auto& s) { return f < s.first; });
    if (it != stamps_.begin()) --it;
    return it->second + (static_cast<double>(frame) - static_cast<double>(it->first)) * 1e9 / kRate;
  }
  // The first recorded frame captured at or after host time `ns`.
  std::size_t frame_at(double ns) const {
    std::lock_guard lock(mutex_);
    for (const auto& [frame, at] : stamps_) {
      if (at >= ns) return frame;
    }
    return left_.size();
  }
  std::vector<float> left(std::size_t from, std::size_t to) const { return slice(left_, from, to); }
  std::vector<float> right(std::size_t from, std::size_t to) const { return slice(right_, from, to); }

 private:
  std::vector<float> slice(const std::vector<float>& of, std::size_t from, std::size_t to) const {
    std::lock_guard lock(mutex_);
    to = std::min(to, of.size());
    return from < to ? std::vector<float>(of.begin() + static_cast<std::ptrdiff_t>(from),
                                          of.begin() + static_cast<std::ptrdiff_t>(to))
                     : std::vector<float>{};
  }
  std::unique_ptr<PulseDevice> device_;
  std::unique_ptr<InputStream> stream_;
  mutable std::mutex mutex_;
  std::vector<float> left_;
  std::vector<float> right_;
  std::vector<std::pair<std::size_t, double>> stamps_;
};

std::optional<std::size_t> onset(const std::vector<float>& samples, std::size_t from, float threshold) {
  for (std::size_t i = from; i < samples.size(); ++i) {
    if (std::abs(samples[i]) > threshold) return i;
  }
  return std::nullopt;
}

DevicePtr rig_speakers() {
  PulseSystem system;
  auto outputs = system.host()->output_devices();
  if (!outputs) return nullptr;
  for (const DevicePtr& output : *outputs) {
    if (output->label() == "Rig Speakers") return output;
  }
  return nullptr;
}

// The film's stereo sound from film frame `from`, `frames` long, panned hard left.
Result<MixSound> bed_piece(const std::string& tool, const std::string& film, std::int64_t from,
                           std::int64_t frames) {
  auto bytes = decode_bed_span(tool, film, 0, from, frames, true, false);
  if (!bytes) return Unexpected(std::move(bytes.error()));
  auto samples = std::make_shared<std::vector<float>>(bytes->size() / sizeof(float));
  std::memcpy(samples->data(), bytes->data(), samples->size() * sizeof(float));
  MixSound sound;
  sound.key = "bed";
  sound.samples = std::move(samples);
  sound.channels = 2;
  sound.at = from;
  sound.pan = -1;
  sound.film = true;
  return sound;
}

struct Figures {
  double beep_ms = 0;       // worst
  double placement_ms = 0;  // worst
  std::vector<double> first_ms;
  std::uint64_t underflows = 0;
  int holes = 0;
  int plays = 0;
  int lost = 0;  // plays whose sound or beeps were not found
};

double median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || std::getenv("DUBDESK_RIG_FOLDER") == nullptr) {
    std::fprintf(stderr, "usage: pulse-rig.sh run transport_bench FFMPEG FILM PLAYS LABEL\n");
    return 2;
  }
  const std::string tool = argv[1];
  const std::string film = argv[2];
  const int plays = std::max(1, std::atoi(argv[3]));
  const std::string label = argv[4];
  const DevicePtr speakers = rig_speakers();
  if (!speakers) {
    std::fprintf(stderr, "no Rig Speakers\n");
    return 1;
  }
  auto opened = OutputEngine::open(*speakers, OutputSettings{2, 48000, 0, 400, 1, {}},
                                   std::make_shared<NullChannel>());
  if (!opened) {
    std::fprintf(stderr, "output: %s\n", error_text(opened.error()).c_str());
    return 1;
  }
  OutputEngine& engine = **opened;
  Monitor monitor;
  if (!monitor.open()) {
    std::fprintf(stderr, "no monitor\n");
    return 1;
  }
  while (monitor.frames() < 24000) std::this_thread::sleep_for(10ms);

  Figures figures;
  const std::uint64_t underflows_before = engine.underflows();
  for (int k = 0; k < plays; ++k) {
    // Each play from another place in the first minute of the film, on whole film frames.
    const std::int64_t from = (7 * k % 50 + 1) * kRate + (k * 1237) % kRate;
    const std::int64_t until = from + kPlayFrames;
    const std::vector<std::int64_t> beeps{from + kRate / 2, from + kRate, from + 3 * kRate / 2};
    const double key_ns = static_cast<double>(monotonic_ns());
    auto first = bed_piece(tool, film, from, kFirstPiece);
    if (!first) {
      std::fprintf(stderr, "decode: %s\n", error_text(first.error()).c_str());
      return 1;
    }
    MixPlan plan;
    plan.from = from;
    plan.until = until;
    plan.sounds.push_back(std::move(*first));
    for (std::int64_t at : beeps) plan.beeps.push_back(count_in_beep(48000, at, 1000, 0.07, 0.22));
    SoundFeed feed{"bed", from + kFirstPiece, 1.0, -1.0,
                   [&tool, &film, until](std::int64_t at, std::int64_t frames) {
                     return bed_piece(tool, film, at, std::min(frames, until - at));
                   },
                   "", {}};
    auto started = engine.play(std::move(plan), std::move(feed));
    if (!started) {
      std::fprintf(stderr, "play: %s\n", error_text(started.error()).c_str());
      return 1;
    }
    // When each beep's frame is taken in, read while it plays, as the page reads the clock.
    std::vector<double> taken;
    for (std::int64_t at : beeps) {
      const double film_s = static_cast<double>(at - from) / kRate;
      const double due_ns = started->host_ms * 1e6 + (film_s + 0.05) * 1e9;
      while (static_cast<double>(monotonic_ns()) < due_ns) std::this_thread::sleep_for(2ms);
      taken.push_back(engine.taken_at_ns(started->frame + static_cast<double>(at - from)));
    }
    const double end_ns = started->host_ms * 1e6 + static_cast<double>(kPlayFrames) * 1e9 / kRate;
    while (static_cast<double>(monotonic_ns()) < end_ns + 200e6) std::this_thread::sleep_for(5ms);
    engine.stop(started->token);
    std::this_thread::sleep_for(200ms);

    // The play in the recording: from the key on, the film's sound on the left.
    const std::size_t search = monitor.frame_at(key_ns - 50e6);
    const std::size_t stop_at = monitor.frames();
    const auto left = monitor.left(search, stop_at);
    const auto right = monitor.right(search, stop_at);
    const auto sound = onset(left, 0, 1e-6f);
    ++figures.plays;
    if (!sound) {
      ++figures.lost;
      continue;
    }
    const double heard_after_taken_ns = started->host_ms * 1e6 - engine.taken_at_ns(started->frame);
    figures.first_ms.push_back((monitor.host_ns(search + *sound) + heard_after_taken_ns - key_ns) / 1e6);
    for (std::size_t b = 0; b < beeps.size(); ++b) {
      const std::int64_t want = static_cast<std::int64_t>(*sound) + (beeps[b] - from) + 1;
      const auto found = onset(right, static_cast<std::size_t>(std::max<std::int64_t>(0, want - kRate / 10)), 1e-6f);
      if (!found) {
        ++figures.lost;
        continue;
      }
      if (std::getenv("TRANSPORT_DEBUG")) std::fprintf(stderr, "play %d beep %zu: %lld frames off\n", k, b, static_cast<long long>(static_cast<std::int64_t>(*found) - want));
      figures.beep_ms = std::max(figures.beep_ms, std::abs(static_cast<double>(static_cast<std::int64_t>(*found) - want)) * 1000.0 / kRate);
      const double recorded_ns = monitor.host_ns(search + *found - 1);
      figures.placement_ms = std::max(figures.placement_ms, std::abs(recorded_ns - taken[b]) / 1e6);
    }
    // Holes: runs of silence in the film's sound between its first frame and its end.
    const std::size_t last = std::min(left.size(), *sound + static_cast<std::size_t>(kPlayFrames) - 1);
    std::size_t run = 0;
    bool holed = false;
    for (std::size_t i = *sound; i < last; ++i) {
      run = std::abs(left[i]) < 1e-6f ? run + 1 : 0;
      if (run == static_cast<std::size_t>(kHoleFrames)) {
        holed = true;
        if (std::getenv("TRANSPORT_DEBUG")) std::fprintf(stderr, "play %d: hole at %.3f s\n", k, static_cast<double>(i - *sound) / kRate);
      }
    }
    if (holed) ++figures.holes;
  }
  figures.underflows = engine.underflows() - underflows_before;
  const double per100 = 100.0 / figures.plays;
  std::printf("%s: %d plays, beep %.2f ms, placement %.2f ms, first sound %.0f ms (worst %.0f ms), "
              "underflows %.1f and holes %.1f per 100 plays, %d not found\n",
              label.c_str(), figures.plays, figures.beep_ms, figures.placement_ms,
              median(figures.first_ms),
              figures.first_ms.empty() ? NAN : *std::max_element(figures.first_ms.begin(), figures.first_ms.end()),
              static_cast<double>(figures.underflows) * per100, figures.holes * per100, figures.lost);
  // The one line run.sh reads: worst beep, worst placement, worst first sound, runs dry.
  std::printf("figures %.2f %.2f %.0f %.1f\n", figures.beep_ms, figures.placement_ms,
              figures.first_ms.empty() ? NAN : *std::max_element(figures.first_ms.begin(), figures.first_ms.end()),
              static_cast<double>(std::max<std::uint64_t>(figures.underflows, figures.holes)) * per100);
  return 0;
}
