#include "audio/pulse/pulse_stream.hpp"

#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

#include <random>

#include "audio/audio_clock.hpp"
#include "audio/clock_fit.hpp"
#include "audio/pulse/pulse_connection.hpp"

namespace dubdesk {
namespace {

constexpr pa_usec_t kFragment = 10 * PA_USEC_PER_MSEC;
// About five seconds of the stream's timing at one reading every 5 ms.
constexpr std::size_t kClockPoints = 1024;
// Between timing requests besides those at each fragment: random, so that the readings
// fall at every moment of a fragment and some come close to the edge of its sawtooth.
constexpr pa_usec_t kShortestRequestGap = 2 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kLongestRequestGap = 8 * PA_USEC_PER_MSEC;
// While nothing records, only these, about 40 a second, and none at the fragments: the
// line's edge is still found, from the points of the last five seconds, and the server and
// this thread do an eighth of the work. A recording brings the full pace back at once.
constexpr pa_usec_t kShortestIdleGap = 10 * PA_USEC_PER_MSEC;
constexpr pa_usec_t kLongestIdleGap = 40 * PA_USEC_PER_MSEC;
constexpr double kClockSpanSeconds = 5;
// Fragments wait in the stream until its clock has this many readings (about a fifth of a
// second): the first few, taken while the stream starts, can all come late.
constexpr std::size_t kFirstPoints = 64;

class PulseInputStream final : public InputStream {
 public:
  PulseInputStream(std::unique_ptr<PulseConnection> connection, StreamCallbacks callbacks,
                   std::uint32_t rate)
      : connection_(std::move(connection)),
        callbacks_(std::move(callbacks)),
        fit_(rate, false, kClockPoints, kClockSpanSeconds * rate),
        random_(static_cast<std::uint32_t>(monotonic_ns())) {}

  ~PulseInputStream() override {
    if (stream_ != nullptr) {
      PulseConnection::Lock lock(*connection_);
      if (timer_ != nullptr) connection_->api()->time_free(timer_);
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_set_overflow_callback(stream_, nullptr, nullptr);
      pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    connection_.reset();  // stops the event thread
  }

  DeviceResult<void> connect(const PulseDeviceInfo& source, std::uint16_t channels,
                             std::uint32_t rate) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, rate, static_cast<std::uint8_t>(channels)};
    pa_channel_map map = source.map;
    if (map.channels != channels) pa_channel_map_init_auto(&map, channels, PA_CHANNEL_MAP_DEFAULT);
    PulseConnection::Lock lock(*connection_);
    stream_ = pa_stream_new(connection_->context(), "capture", &spec, &map);
    if (stream_ == nullptr) return tl::unexpected(connection_->last_error("making the stream"));
    pa_stream_set_state_callback(stream_, on_state, this);
    pa_stream_set_read_callback(stream_, on_read, this);
    pa_stream_set_overflow_callback(stream_, on_overflow, this);

    pa_buffer_attr attr;
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = attr.prebuf = attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(kFragment, &spec));
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
        PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_DONT_MOVE);
    if (pa_stream_connect_record(stream_, source.name.c_str(), &attr, flags) < 0) {
      return tl::unexpected(connection_->last_error("opening the input"));
    }
    const bool settled = connection_->wait([&] {
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
    });
    if (!settled) return tl::unexpected(connection_->timed_out("opening the input"));
    if (pa_stream_get_state(stream_) != PA_STREAM_READY) {
      return tl::unexpected(connection_->last_error("opening the input"));
    }
    return {};
  }

  DeviceResult<void> start() override {
    struct Uncork {
      PulseConnection* connection;
      bool done = false;
      bool ok = false;
    } uncork{connection_.get()};
    PulseConnection::Lock lock(*connection_);
    running_ = true;
    pa_operation* operation = pa_stream_cork(
        stream_, 0,
        [](pa_stream*, int success, void* data) {
          auto* uncork = static_cast<Uncork*>(data);
          uncork->ok = success != 0;
          uncork->done = true;
          uncork->connection->signal();
        },
        &uncork);
    if (operation == nullptr) return tl::unexpected(connection_->last_error("starting the input"));
    const bool answered = connection_->wait([&] { return uncork.done; });
    if (!answered) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    if (!answered) return tl::unexpected(connection_->timed_out("starting the input"));
    if (!uncork.ok) return tl::unexpected(connection_->last_error("starting the input"));
    timer_ = pa_context_rttime_new(connection_->context(), pa_rtclock_now() + next_gap(), on_timer, this);
    return {};
  }

 private:
  // Event thread, lock held, from here on.
  static void on_state(pa_stream* stream, void* data) {
    auto* self = static_cast<PulseInputStream*>(data);
    self->connection_->signal();
    if (!self->running_ || PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) return;
    self->running_ = false;
    const bool server_lost = pa_context_get_state(self->connection_->context()) != PA_CONTEXT_READY;
    self->callbacks_.error(server_lost ? StreamErrorKind::Backend : StreamErrorKind::DeviceGone);
  }

  static void on_overflow(pa_stream*, void* data) {
    static_cast<PulseInputStream*>(data)->callbacks_.error(StreamErrorKind::Xrun);
  }

  static void on_read(pa_stream* stream, std::size_t, void* data) {
    auto* self = static_cast<PulseInputStream*>(data);
    if (self->precise()) self->request_timing();
    self->drain(stream);
  }

  // Full pace while recording, and until the line has its first points.
  bool precise() const {
    return !callbacks_.precise || callbacks_.precise() || fit_.points() < kFirstPoints;
  }

  // Hands the fragments on, stamped from the fitted line, not from this moment's reading:
  // a reading jitters with the moment the fragment is handed over, the line does not.
  // Until the line has its first readings they wait in the stream.
  void drain(pa_stream* stream) {
    const std::size_t frame_bytes = pa_frame_size(pa_stream_get_sample_spec(stream));
    while (fit_.points() >= kFirstPoints) {
      const void* bytes = nullptr;
      std::size_t size = 0;
      if (pa_stream_peek(stream, &bytes, &size) < 0 || size == 0) return;
      const auto frames = static_cast<std::uint32_t>(size / frame_bytes);
      if (bytes == nullptr) {
        callbacks_.error(StreamErrorKind::Xrun);  // a hole in the recording
      } else {
        callbacks_.data(std::span<const float>(static_cast<const float*>(bytes), size / sizeof(float)),
                        frames, fit_.host_ns(static_cast<double>(frames_read_)));
      }
      frames_read_ += frames;
      pa_stream_drop(stream);
    }
  }

  static void on_timer(pa_mainloop_api*, pa_time_event* timer, const struct timeval*, void* data) {
    auto* self = static_cast<PulseInputStream*>(data);
    self->request_timing();
    pa_context_rttime_restart(self->connection_->context(), timer, pa_rtclock_now() + self->next_gap());
  }

  pa_usec_t next_gap() {
    const bool full = precise();
    return std::uniform_int_distribution<pa_usec_t>(full ? kShortestRequestGap : kShortestIdleGap,
                                                    full ? kLongestRequestGap : kLongestIdleGap)(random_);
  }

  void request_timing() {
    pa_operation* operation = pa_stream_update_timing_info(stream_, on_timing, this);
    if (operation != nullptr) pa_operation_unref(operation);
  }

  // At the server's stamp the stream had been handed `write_index` and the source held
  // `source_usec` more: the frame captured then. Before the first fragment is handed over
  // the source's reading is not yet the stream's, so those timings are left out.
  static void on_timing(pa_stream* stream, int success, void* data) {
    auto* self = static_cast<PulseInputStream*>(data);
    const pa_timing_info* info = success != 0 ? pa_stream_get_timing_info(stream) : nullptr;
    if (info == nullptr || info->write_index_corrupt || info->write_index <= 0) return;
    const double stamp = monotonic_of_realtime_ns(std::int64_t{info->timestamp.tv_sec} * 1'000'000'000 +
                                                  std::int64_t{info->timestamp.tv_usec} * 1000);
    if (stamp == self->last_stamp_) return;
    self->last_stamp_ = stamp;
    const pa_sample_spec* spec = pa_stream_get_sample_spec(stream);
    const double frame = static_cast<double>(info->write_index) / static_cast<double>(pa_frame_size(spec)) +
                         static_cast<double>(info->source_usec) * spec->rate / 1e6;
    self->fit_.set_fit_rate(self->callbacks_.own_rate && self->callbacks_.own_rate());
    self->fit_.add({frame, stamp});
    self->drain(stream);
  }

  std::unique_ptr<PulseConnection> connection_;
  StreamCallbacks callbacks_;
  pa_stream* stream_ = nullptr;
  bool running_ = false;  // failures are reported once the stream has started
  ClockFit fit_;
  std::uint64_t frames_read_ = 0;
  double last_stamp_ = 0;
  std::minstd_rand random_;
  pa_time_event* timer_ = nullptr;
};

}  // namespace

DeviceResult<std::unique_ptr<InputStream>> open_pulse_input(const PulseDeviceInfo& source,
                                                            std::uint16_t channels,
                                                            std::uint32_t rate,
                                                            StreamCallbacks callbacks) {
  auto connection = PulseConnection::connect();
  if (!connection) return tl::unexpected(connection.error());
  auto stream = std::make_unique<PulseInputStream>(std::move(*connection), std::move(callbacks), rate);
  if (auto connected = stream->connect(source, channels, rate); !connected) {
    return tl::unexpected(connected.error());
  }
  return std::unique_ptr<InputStream>(std::move(stream));
}

}  // namespace dubdesk
