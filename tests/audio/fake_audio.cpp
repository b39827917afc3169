#include "audio/fake_audio.hpp"

namespace dubdesk::testing {

class FakeInputStream final : public InputStream {
 public:
  FakeInputStream(FakeDevice& device, std::shared_ptr<FakeStream> stream,
                  std::optional<DeviceError> start_failure)
      : device_(device), stream_(std::move(stream)), start_failure_(std::move(start_failure)) {}
  ~FakeInputStream() override {
    stream_->drop();
    std::lock_guard lock(device_.mutex_);
    ++device_.dropped_;
    device_.changed_.notify_all();
  }

  DeviceResult<void> start() override {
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

std::shared_ptr<FakeStream> FakeDevice::wait_started(std::chrono::milliseconds patience) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, patience, [&] { return started_ != nullptr; });
  auto stream = started_;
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
  callbacks_.data(samples, static_cast<std::uint32_t>(samples.size() / channels_), time_ns);
  return true;
}

bool FakeStream::error(StreamErrorKind kind) {
  std::lock_guard lock(mutex_);
  if (dropped_) return false;
  callbacks_.error(kind);
  return true;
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
  const FakeSystemSpec& spec_;
};

}  // namespace

std::unique_ptr<AudioHost> FakeSystem::host() { return std::make_unique<FakeHost>(spec); }

}  // namespace dubdesk::testing
