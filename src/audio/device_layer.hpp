#pragma once
// The audio device layer: what the capture stream, the output stream and the device lists
// need of the sound system. The studio runs it over the PulseAudio client API (pulse/); tests run it over a
// scripted layer of their own.
//
// Every operation that asks the sound system answers within a bounded time: a server that
// is connected but silent gives a DeviceError with `no_answer` set, never a wait without end.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace dubdesk {

struct DeviceError {
  std::string text;        // the layer's own words, shown as "detail"
  bool no_answer = false;  // the sound system did not answer in time
};

template <class T>
using DeviceResult = tl::expected<T, DeviceError>;

enum class SampleFormat { U8, I16, I24, I32, F32, F64 };

// The short name of a format ("u8", "i16", "i24", "i32", "f32", "f64").
std::string_view sample_format_name(SampleFormat format);

struct DeviceConfig {
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  SampleFormat format = SampleFormat::F32;
};

// Stream errors by kind, as the error callback receives them.
enum class StreamErrorKind {
  RealtimeDenied,  // the event thread runs without real-time scheduling
  Xrun,            // samples were lost or marked broken before the next packet
  DeviceGone,      // the device was removed or its stream killed
  Backend,         // any other failure of the sound system
};

struct StreamCallbacks {
  // Event thread, once per packet: `frames` frames of interleaved 32-bit float samples and
  // the capture time of the first frame in nanoseconds on CLOCK_MONOTONIC.
  std::function<void(std::span<const float> samples, std::uint32_t frames, double time_ns)> data;
  std::function<void(StreamErrorKind kind)> error;
  // Event thread, at each timing reading: whether the stream's frames run on a clock of
  // their own against the output's, so that its clock fits their rate. None: they do not.
  std::function<bool()> own_rate;
  // Event thread: whether the frames' capture times are wanted at full precision now (they
  // are being recorded); while not, the stream may read its timing less often. None: always.
  std::function<bool()> precise;
};

class InputStream {
 public:
  // Dropping the stream stops its event thread; no callback runs after the destructor.
  virtual ~InputStream() = default;
  virtual DeviceResult<void> start() = 0;
};

// One reading of an output stream's clock: the output frame heard at a host time
// (nanoseconds on CLOCK_MONOTONIC). Frames count from the stream's start, so a frame names
// one moment of the stream for its whole life.
struct ClockPoint {
  double frame = 0;
  double host_ns = 0;
};

struct OutputCallbacks {
  // Event thread: the stream failed (DeviceGone, Backend) or ran dry (Xrun).
  std::function<void(StreamErrorKind kind)> error;
};

// A playback stream of interleaved 32-bit float frames. Its writer keeps it fed on a thread
// of its own; none of these calls runs a callback.
class OutputStream {
 public:
  virtual ~OutputStream() = default;
  virtual DeviceResult<void> start() = 0;
  // Writes frames from output frame `at` on. An `at` below the written end replaces what was
  // written there; the system plays the new frames when it has not read the old ones yet.
  virtual DeviceResult<void> write(std::uint64_t at, std::span<const float> samples) = 0;
  // Asks the system for fresh timing and answers where the stream is now: the first frame
  // it has not read yet (nothing before it can be replaced) and, with each fresh answer, a
  // clock point of the frame heard and one of the frame the device took in (what a monitor
  // of the output records then; the device holds the frames between the two).
  struct Position {
    std::uint64_t read = 0;
    std::optional<ClockPoint> clock;
    std::optional<ClockPoint> taken;
  };
  virtual DeviceResult<Position> position() = 0;
  // Times the stream ran dry since it started.
  virtual std::uint64_t underflows() const = 0;
};

class AudioDevice {
 public:
  virtual ~AudioDevice() = default;
  // "pulse:" and the device's name on the sound server; none when it cannot be read.
  virtual std::optional<std::string> id() const = 0;
  // The name the system shows to users.
  virtual std::string label() const = 0;
  // The clock the device's frames run on: devices that answer the same share one (a
  // card's input and output, an output and its monitor); none when it cannot be told.
  virtual std::optional<std::string> clock() const = 0;
  // The configuration the sound system delivers input in (fails for a device with no input).
  virtual DeviceResult<DeviceConfig> default_input_config() const = 0;
  // The configuration it mixes output in (fails for a device with no output).
  virtual DeviceResult<DeviceConfig> default_output_config() const = 0;
  virtual DeviceResult<std::unique_ptr<InputStream>> build_input_stream(
      std::uint16_t channels, std::uint32_t rate, StreamCallbacks callbacks) const = 0;
  // A stream that plays `channels` at `rate`, buffered `buffer_frames` deep.
  virtual DeviceResult<std::unique_ptr<OutputStream>> build_output_stream(
      std::uint16_t channels, std::uint32_t rate, std::uint32_t buffer_frames,
      OutputCallbacks callbacks) const = 0;
};

using DevicePtr = std::shared_ptr<const AudioDevice>;

// One look at the sound system: the devices it lists now. Nothing is cached between calls.
class AudioHost {
 public:
  virtual ~AudioHost() = default;
  // The system's default input device, null when there is none.
  virtual DeviceResult<DevicePtr> default_input() = 0;
  virtual DeviceResult<std::vector<DevicePtr>> input_devices() = 0;
  virtual DeviceResult<std::vector<DevicePtr>> output_devices() = 0;
  // The sound server's name as users know it ("PulseAudio", "PipeWire").
  virtual DeviceResult<std::string> server_name() = 0;
};

// The managed state through which commands reach the device layer: each command takes a
// fresh host for its own calls.
class AudioSystem {
 public:
  virtual ~AudioSystem() = default;
  virtual std::unique_ptr<AudioHost> host() = 0;
};

}  // namespace dubdesk
