#include "audio/pulse/pulse_output.hpp"

#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "audio/audio_clock.hpp"
#include "audio/pulse/pulse_connection.hpp"
#include "audio/realtime.hpp"

namespace dubdesk {
namespace {

constexpr pa_usec_t kRequest = 10 * PA_USEC_PER_MSEC;
constexpr double kReadAhead = 50e6;  // ns

// Runs one stream operation and waits for the server's answer.
class Operation {
 public:
  explicit Operation(PulseConnection& connection) : connection_(connection) {}

  static void done(pa_stream*, int success, void* data) {
    auto* self = static_cast<Operation*>(data);
    self->ok_ = success != 0;
    self->done_ = true;
    self->connection_.signal();
  }

  // Under the lock.
  DeviceResult<void> await(pa_operation* operation, std::string_view what) {
    if (operation == nullptr) return tl::unexpected(connection_.last_error(what));
    const bool answered = connection_.wait([&] { return done_; });
    if (!answered) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (!answered) return tl::unexpected(connection_.timed_out(what));
    if (!ok_) return tl::unexpected(connection_.last_error(what));
    return {};
  }

 private:
  PulseConnection& connection_;
  bool done_ = false;
  bool ok_ = false;
};

class PulseOutputStream final : public OutputStream {
 public:
  PulseOutputStream(std::unique_ptr<PulseConnection> connection, OutputCallbacks callbacks)
      : connection_(std::move(connection)), callbacks_(std::move(callbacks)) {}

  ~PulseOutputStream() override {
    if (stream_ != nullptr) {
      PulseConnection::Lock lock(*connection_);
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    connection_.reset();  // stops the event thread
  }

  DeviceResult<void> connect(const PulseDeviceInfo& sink, std::uint16_t channels,
                             std::uint32_t rate, std::uint32_t buffer_frames) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, rate, static_cast<std::uint8_t>(channels)};
    rate_ = rate;
    buffer_frames_ = buffer_frames;
    frame_bytes_ = pa_frame_size(&spec);
    pa_channel_map map = sink.map;
    if (map.channels != channels) pa_channel_map_init_auto(&map, channels, PA_CHANNEL_MAP_DEFAULT);
    PulseConnection::Lock lock(*connection_);
    stream_ = pa_stream_new(connection_->context(), "output", &spec, &map);
    if (stream_ == nullptr) return tl::unexpected(connection_->last_error("making the stream"));
    pa_stream_set_state_callback(stream_, on_state, this);
    pa_stream_set_underflow_callback(stream_, on_underflow, this);

    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(std::size_t{buffer_frames} * frame_bytes_);
    attr.prebuf = 0;  // plays at once, and goes on after a dry moment without waiting
    // Early requests keep the sink's own buffer at about one request: the deep buffer is
    // the stream's queue, which a write can still replace, not the sink's, which it cannot.
    attr.minreq = static_cast<std::uint32_t>(pa_usec_to_bytes(kRequest, &spec));
    attr.fragsize = static_cast<std::uint32_t>(-1);
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE |
        PA_STREAM_EARLY_REQUESTS |
        PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_playback(stream_, sink.name.c_str(), &attr, flags, nullptr, nullptr) <
        0) {
      return tl::unexpected(connection_->last_error("opening the output"));
    }
    const bool settled = connection_->wait([&] {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!settled) return tl::unexpected(connection_->timed_out("opening the output"));
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
      return tl::unexpected(connection_->last_error("opening the output"));
    }
    return {};
  }

  DeviceResult<void> start() override {
    PulseConnection::Lock lock(*connection_);
    running_ = true;
    Operation uncork(*connection_);
    return uncork.await(pa_stream_cork(stream_, 0, Operation::done, &uncork), "starting the output");
  }

  DeviceResult<void> write(std::uint64_t at, std::span<const float> samples) override {
    PulseConnection::Lock lock(*connection_);
    const auto offset = static_cast<std::int64_t>(at * frame_bytes_);
    if (pa_stream_write(stream_, samples.data(), samples.size_bytes(), nullptr, offset,
                        PA_SEEK_ABSOLUTE) < 0) {
      return tl::unexpected(connection_->last_error("writing the output"));
    }
    return {};
  }

  DeviceResult<Position> position() override {
    PulseConnection::Lock lock(*connection_);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
      return tl::unexpected(connection_->last_error("reading the output's timing"));
    }
    // The explicit update keeps the interpolation close to the server; its answer comes
    // on the event thread and is read at the next call.
    if (!updating_) {
      pa_operation* operation = pa_stream_update_timing_info(stream_, on_timing, this);
      if (operation != nullptr) {
        updating_ = true;
        pa_operation_unref(operation);
      }
    }
    Position position{read_, std::nullopt, std::nullopt};
    const pa_timing_info* info = pa_stream_get_timing_info(stream_);
    if (info == nullptr || info->read_index_corrupt || info->read_index < 0) return position;
    // At the server's stamp it had read `read_index` and the sink held `sink_usec` of it
    // not yet heard. Read from the timing itself, not from the library's interpolated
    // time, which holds still (never going back) while the first second's large sink
    // latency drains.
    const double stamp = monotonic_of_realtime_ns(std::int64_t{info->timestamp.tv_sec} * 1'000'000'000 +
                                                  std::int64_t{info->timestamp.tv_usec} * 1000);
    const double read_at_stamp = static_cast<double>(info->read_index) / frame_bytes_;
    // Right after the start the sink may take in far more than the stream is ever written
    // ahead: such a reading is not the steady one, and its frame taken in lies seconds early.
    const bool steady = static_cast<double>(info->sink_usec) * rate_ / 1e6 <= buffer_frames_;
    if (stamp != last_stamp_ && steady) {
      last_stamp_ = stamp;
      position.clock =
          ClockPoint{read_at_stamp - static_cast<double>(info->sink_usec) * rate_ / 1e6, stamp};
      // Until the sink has taken in its first frame, a reading says only that frame 0 is
      // still to come: as a point it would place the frames taken in up to the sink's first
      // latency (400 ms here) early, and the lower edge would follow it for seconds.
      if (info->read_index > 0) position.taken = ClockPoint{read_at_stamp, stamp};
    }
    // The server reads on at about the rate since its stamp; a stale stamp is not trusted
    // further than a little way ahead.
    const double since = std::clamp(static_cast<double>(monotonic_ns()) - stamp, 0.0, kReadAhead);
    read_ = std::max(read_, static_cast<std::uint64_t>(std::ceil(read_at_stamp + since * rate_ / 1e9)));
    position.read = read_;
    return position;
  }

  std::uint64_t underflows() const override { return underflows_.load(); }

 private:
  // Event thread, lock held.
  static void on_state(pa_stream* stream, void* data) {
    auto* self = static_cast<PulseOutputStream*>(data);
    self->connection_->signal();
    if (!self->running_ || PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) return;
    self->running_ = false;
    const bool server_lost = pa_context_get_state(self->connection_->context()) != PA_CONTEXT_READY;
    self->callbacks_.error(server_lost ? StreamErrorKind::Backend : StreamErrorKind::DeviceGone);
  }

  static void on_timing(pa_stream*, int, void* data) {
    auto* self = static_cast<PulseOutputStream*>(data);
    self->updating_ = false;
    // The writes reach the server through this thread: at a normal priority on a busy
    // machine it can wait longer than the device's own buffer lasts. Asked once, from here
    // since this runs on the event thread alone; where the system refuses, it runs as it is.
    if (!self->event_thread_realtime_) {
      self->event_thread_realtime_ = true;
      ask_realtime();
    }
  }

  static void on_underflow(pa_stream*, void* data) {
    auto* self = static_cast<PulseOutputStream*>(data);
    self->underflows_.fetch_add(1);
    self->callbacks_.error(StreamErrorKind::Xrun);
  }

  std::unique_ptr<PulseConnection> connection_;
  OutputCallbacks callbacks_;
  pa_stream* stream_ = nullptr;
  std::uint32_t rate_ = 0;
  std::uint32_t buffer_frames_ = 0;
  std::size_t frame_bytes_ = 0;
  std::uint64_t read_ = 0;  // never moves back
  double last_stamp_ = 0;   // of the timing last turned into a clock point
  bool running_ = false;
  bool updating_ = false;
  bool event_thread_realtime_ = false;
  std::atomic<std::uint64_t> underflows_{0};
};

}  // namespace

DeviceResult<std::unique_ptr<OutputStream>> open_pulse_output(const PulseDeviceInfo& sink,
                                                              std::uint16_t channels,
                                                              std::uint32_t rate,
                                                              std::uint32_t buffer_frames,
                                                              OutputCallbacks callbacks) {
  auto connection = PulseConnection::connect();
  if (!connection) return tl::unexpected(connection.error());
  auto stream = std::make_unique<PulseOutputStream>(std::move(*connection), std::move(callbacks));
  if (auto connected = stream->connect(sink, channels, rate, buffer_frames); !connected) {
    return tl::unexpected(connected.error());
  }
  return std::unique_ptr<OutputStream>(std::move(stream));
}

}  // namespace dubdesk
