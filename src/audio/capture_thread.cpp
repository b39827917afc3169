/*
 * Carries one capture from opening the stream to its last block. run_capture builds the rings,
 * then the stream whose callbacks fill them, starts it and reports to the opener. Only when that
 * report is accepted does packet_loop take packets from the rings, meter them and gather them into
 * blocks. Thread and opener share the report, the stop flag, the sample wish and the end signal
 * through the job.
 */
#include "audio/capture_thread.hpp"

#include <thread>
#include <vector>

#include "audio/audio_block.hpp"
#include "audio/capture_rings.hpp"
#include "audio/frame_timeline.hpp"
#include "audio/input_levels.hpp"

namespace dubdesk {
namespace {

using namespace std::chrono_literals;

constexpr auto kIdleSleep = 5ms;
// While the page takes only the levels, a packet may wait longer: they are late by nothing
// anyone sees, and the thread wakes a quarter as often.
constexpr auto kLevelsOnlySleep = 20ms;

enum class LoopEnd { Stopped, Lost };

LoopEnd packet_loop(CaptureRings& rings, const CaptureJob& job, AudioBlock& block) {
  FrameTimeline timeline(job.rate);
  InputLevels levels(job.epoch, job.rate, job.channels);
  std::vector<float> samples(rings.sample_capacity());
  CapturePacket packet;
  for (;;) {
    if (!rings.pop_packet(packet)) {
      // Both flags are read only once the ring is found empty, so packets already stored are
      // handled first; a failure wins over a stop.
      if (rings.failed()) return LoopEnd::Lost;
      if (job.stop->load()) return LoopEnd::Stopped;
      std::this_thread::sleep_for(job.samples->on() ? kIdleSleep : kLevelsOnlySleep);
      continue;
    }
    const std::size_t n = std::size_t{packet.frames} * job.channels;
    // A descriptor without all its samples means the two rings no longer match, so the capture
    // counts as lost. The check also keeps n within the buffer, which has the sample ring's
    // capacity.
    if (rings.samples_available() < n) return LoopEnd::Lost;
    const auto placed = timeline.place(packet);
    if (!placed) return LoopEnd::Lost;
    const std::span<float> taken(samples.data(), n);
    rings.pop_samples(taken);
    levels.add(*job.blocks, taken);
    if (job.samples->on()) {
      add_packet(block, *job.blocks, placed->f0, packet.time, placed->gap, taken);
    } else {
      encode_audio_block(*job.blocks, block);  // the last samples of the page's capture
    }
  }
}

}  // namespace

bool SampleWish::ask(std::uint64_t seq, bool on) {
  std::lock_guard lock(mutex_);
  // seq_ starts at 0, so the first number heeded is 1 or higher; after a 5, another 5 or a late 4
  // is turned down.
  if (seq <= seq_) return false;
  seq_ = seq;
  on_.store(on, std::memory_order_relaxed);
  return true;
}

bool CaptureReport::send(Status report) {
  std::lock_guard lock(mutex_);
  // The mutex settles the race with wait(): either the report is in before the patience ends, or
  // the thread learns here that nobody will take it.
  if (abandoned_) return false;
  report_ = std::move(report);
  changed_.notify_all();
  return true;
}

void CaptureReport::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

std::optional<Status> CaptureReport::wait(std::chrono::milliseconds patience, bool& timed_out) {
  std::unique_lock lock(mutex_);
  timed_out = !changed_.wait_for(lock, patience, [&] { return report_ || closed_; });
  if (timed_out) abandoned_ = true;
  return report_;
}

void CaptureThreadEnd::signal() {
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

bool CaptureThreadEnd::wait(std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, patience, [&] { return ended_; });
}

void run_capture(CaptureJob job) {
  // Declared first, so it is destroyed after the block, the stream and the rings: whoever waits
  // for the end finds the stream gone.
  struct Ending {
    CaptureJob& job;
    ~Ending() {
      job.report->close();
      job.end->signal();
    }
  } ending{job};

  // The callbacks keep a bare pointer to the rings, so these are declared before the stream and
  // outlive it on every return.
  auto rings = std::make_unique<CaptureRings>(job.rate, job.channels);
  StreamCallbacks callbacks;
  callbacks.data = [ring = rings.get()](std::span<const float> samples, std::uint32_t frames,
                                        double time_ns) {
    ring->push_packet(samples, frames, time_ns);
  };
  callbacks.error = [ring = rings.get()](StreamErrorKind kind) { ring->on_stream_error(kind); };
  if (job.clocks) callbacks.own_rate = [clocks = job.clocks] { return clocks->separate(); };
  callbacks.precise = [samples = job.samples] { return samples->on(); };

  auto stream = job.device->build_input_stream(job.channels, job.rate, std::move(callbacks));
  if (!stream) {
    job.report->send(Unexpected(
        error_new(ErrorCode::AudioMicUnavailable).with_detail((stream.error().text))));
    return;
  }
  if (auto started = (*stream)->start(); !started) {
    stream->reset();
    job.report->send(
        Unexpected(error_new(ErrorCode::AudioMicUnavailable).with_detail(started.error().text)));
    return;
  }
  if (!job.report->send({})) return;  // the opener gave up waiting

  AudioBlock block(job.epoch, job.rate, job.channels);
  const LoopEnd end = packet_loop(*rings, job, block);
  stream->reset();  // no callback runs from here on; packets still stored are discarded
  encode_audio_block(*job.blocks, block);
  if (end == LoopEnd::Lost) send_lost(*job.blocks, job.epoch);
}

}  // namespace dubdesk
