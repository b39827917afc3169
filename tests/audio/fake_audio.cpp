/*
 * Plays an audio device layer from memory, with the test in the place of the hardware. Building a
 * stream makes a shared FakeStream or FakeOutput behind a thin wrapper: the caller owns the
 * wrapper, while the test can keep the shared object and query it after the wrapper is gone. Input
 * runs from packet() into the callbacks; output runs from write() into a buffer that advance()
 * plays.
 */
#include "audio/fake_audio.hpp"

namespace dubdesk::testing {

class FakeInputStream final : public InputStream {
 public:
  FakeInputStream(FakeDevice& device, std::shared_ptr<FakeStream> stream,
                  std::optional<DeviceError> start_failure)
      : device_(device), stream_(std::move(stream)), start_failure_(std::move(start_failure)) {}
  // Dropping comes first: it waits for a callback that is still running, so none follows once the
  // count rises. Destroying the stream from inside its own packet or error callback would
  // deadlock, as that call holds the same mutex. The device must outlive this object.
  ~FakeInputStream() override {
    stream_->drop();
    std::lock_guard lock(device_.mutex_);
    ++device_.dropped_;
    device_.changed_.notify_all();
  }

  DeviceResult<void> start() override {
    // A failed start leaves started_ alone, so wait_started() goes on waiting for one that
    // succeeds.
    if (start_failure_) return tl::unexpected(*start_failure_);
    std::lock_guard lock(device_.mutex_);
    device_.started_ = stream_;
    device_.changed_.notify_all();
    return {};
  }

 private:
  FakeDevice& device_;
  std::shared_ptr<FakeStream> stream_;
  std::optional<DeviceError> start_failure_;
};

DeviceResult<std::unique_ptr<InputStream>> FakeDevice::build_input_stream(
    std::uint16_t channels, std::uint32_t rate, StreamCallbacks callbacks) const {
  if (spec_.build_failure) return tl::unexpected(*spec_.build_failure);
  auto stream = std::make_shared<FakeStream>(*this, channels, rate, std::move(callbacks));
  return std::unique_ptr<InputStream>(std::make_unique<FakeInputStream>(
      const_cast<FakeDevice&>(*this), std::move(stream), spec_.start_failure));
}

class FakeOutputStream final : public OutputStream {
 public:
  explicit FakeOutputStream(std::shared_ptr<FakeOutput> output) : output_(std::move(output)) {}
  ~FakeOutputStream() override {
    std::lock_guard lock(output_->mutex_);
    output_->closed_ = true;
    output_->changed_.notify_all();
  }

  DeviceResult<void> start() override {
    std::lock_guard lock(output_->mutex_);
    output_->started_ = true;
    output_->changed_.notify_all();
    return {};
  }

  DeviceResult<void> write(std::uint64_t at, std::span<const float> samples) override {
    FakeOutput& o = *output_;
    std::lock_guard lock(o.mutex_);
    const std::uint64_t frames = samples.size() / o.channels_;
    // A write may begin past the end; the gap is filled with zeros, which is silence. In stereo,
    // 50 frames at 100 need (100 + 50) * 2 = 300 samples.
    if (o.samples_.size() < (at + frames) * o.channels_) o.samples_.resize((at + frames) * o.channels_);
    // Frames already played stay as they were heard.
    for (std::uint64_t f = std::max(at, o.read_); f < at + frames; ++f) {
      for (std::uint16_t c = 0; c < o.channels_; ++c) {
        // With read_ at 120, a write of 50 frames at 100 starts at f = 120 and takes the source
        // from its frame 20, leaving 100 to 119 untouched.
        o.samples_[f * o.channels_ + c] = samples[(f - at) * o.channels_ + c];
      }
    }
    o.end_ = std::max(o.end_, at + frames);
    ++o.writes_;
    o.ranges_.emplace_back(at, at + frames);
    o.changed_.notify_all();
    return {};
  }

  DeviceResult<Position> position() override {
    FakeOutput& o = *output_;
    std::lock_guard lock(o.mutex_);
    ++o.readings_;
    const double heard = static_cast<double>(o.read_);
    // At 48000 Hz with 24000 frames played, the point lies 0.5e9 ns after base_ns. It moves with
    // advance(), not with real time.
    const ClockPoint point{heard, o.base_ns + heard * 1e9 / o.rate_};
    return Position{o.read_, point, point};
  }

  std::uint64_t underflows() const override {
    std::lock_guard lock(output_->mutex_);
    return output_->underflows_;
  }

 private:
  std::shared_ptr<FakeOutput> output_;
};

DeviceResult<std::unique_ptr<OutputStream>> FakeDevice::build_output_stream(
    std::uint16_t channels, std::uint32_t rate, std::uint32_t, OutputCallbacks callbacks) const {
  if (spec_.build_failure) return tl::unexpected(*spec_.build_failure);
  auto output = std::make_shared<FakeOutput>(channels, rate, std::move(callbacks));
  {
    std::lock_guard lock(mutex_);
    output_ = output;
  }
  return std::unique_ptr<OutputStream>(std::make_unique<FakeOutputStream>(output));
}

std::shared_ptr<FakeOutput> FakeDevice::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

void FakeOutput::advance(std::uint64_t frames) {
  std::lock_guard lock(mutex_);
  const std::uint64_t to = read_ + frames;
  if (samples_.size() < to * channels_) samples_.resize(to * channels_);
  const bool dry = end_ < to;
  // Only the step into a dry stretch counts. With read_ at 90 and end_ at 100, advance(20) reaches
  // 110 and counts one; a further advance(10) with nothing written is still dry and adds none.
  if (dry && !dry_) ++underflows_;
  dry_ = dry;
  read_ = to;
  // Silence that was played counts as written, so end_ never falls behind read_ and wait_written()
  // is satisfied by it.
  end_ = std::max(end_, read_);
  changed_.notify_all();
}

bool FakeOutput::wait_written(std::uint64_t end, std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, patience, [&] { return end_ >= end; });
}

bool FakeOutput::wait_covered(std::size_t writes, std::uint64_t frame,
                              std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, patience, [&] {
    // Each write appends one range, so a count taken from writes() beforehand is the index of the
    // first later one. Ends are exclusive: a write of 100 to 150 covers 149 but not 150.
    for (std::size_t i = writes; i < ranges_.size(); ++i) {
      if (ranges_[i].first <= frame && frame < ranges_[i].second) return true;
    }
    return false;
  });
}

// Called without mutex_, so the callback may use stream methods that lock it.
void FakeOutput::error(StreamErrorKind kind) { callbacks_.error(kind); }

std::vector<float> FakeOutput::frames(std::uint64_t first, std::uint64_t count) const {
  std::lock_guard lock(mutex_);
  std::vector<float> out(count * channels_, 0.0f);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const std::size_t at = first * channels_ + i;
    if (at < samples_.size()) out[i] = samples_[at];
  }
  return out;
}

std::uint64_t FakeOutput::read() const {
  std::lock_guard lock(mutex_);
  return read_;
}

std::uint64_t FakeOutput::written_end() const {
  std::lock_guard lock(mutex_);
  return end_;
}

std::size_t FakeOutput::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}

std::size_t FakeOutput::readings() const {
  std::lock_guard lock(mutex_);
  return readings_;
}

bool FakeOutput::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

bool FakeOutput::started() const {
  std::lock_guard lock(mutex_);
  return started_;
}

std::shared_ptr<FakeStream> FakeDevice::wait_started(std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, patience, [&] { return started_ != nullptr; });
  auto stream = started_;
  // Each start is handed out once: the next call waits for a new one. After a timeout the result
  // is null.
  started_ = nullptr;
  return stream;
}

int FakeDevice::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

bool FakeStream::packet(const std::vector<float>& samples, double time_ns) {
  std::lock_guard lock(mutex_);
  if (dropped_) return false;
  // Runs under the lock, which is what makes drop() wait for it. In stereo, 960 samples are passed
  // on as 480 frames.
  callbacks_.data(samples, static_cast<std::uint32_t>(samples.size() / channels_), time_ns);
  return true;
}

bool FakeStream::error(StreamErrorKind kind) {
  std::lock_guard lock(mutex_);
  if (dropped_) return false;
  callbacks_.error(kind);
  return true;
}

bool FakeStream::own_rate() const {
  std::lock_guard lock(mutex_);
  return callbacks_.own_rate && callbacks_.own_rate();
}

bool FakeStream::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

void FakeStream::drop() {
  std::lock_guard lock(mutex_);
  dropped_ = true;
}

namespace {

class FakeHost final : public AudioHost {
 public:
  explicit FakeHost(const FakeSystemSpec& spec) : spec_(spec) {}

  DeviceResult<DevicePtr> default_input() override {
    if (spec_.default_failure) return tl::unexpected(*spec_.default_failure);
    // Having no default is a success that holds null, distinct from the failure above.
    return DevicePtr(spec_.default_input);
  }
  DeviceResult<std::vector<DevicePtr>> input_devices() override { return listed(spec_.inputs); }
  DeviceResult<std::vector<DevicePtr>> output_devices() override { return listed(spec_.outputs); }
  DeviceResult<std::string> server_name() override { return spec_.server_name; }

 private:
  DeviceResult<std::vector<DevicePtr>> listed(const std::vector<std::shared_ptr<FakeDevice>>& all) {
    if (spec_.list_failure) return tl::unexpected(*spec_.list_failure);
    return std::vector<DevicePtr>(all.begin(), all.end());
  }
  // Held by reference, so a test's changes to the spec show in a host already made; the host must
  // not outlive its system.
  const FakeSystemSpec& spec_;
};

}  // namespace

std::unique_ptr<AudioHost> FakeSystem::host() { return std::make_unique<FakeHost>(spec); }

}  // namespace dubdesk::testing
