/*
 * Runs one input at a time on a thread of its own. An open holds `opening` throughout, stops the
 * running capture, checks the device, starts the thread and waits for its report; only a capture
 * that reported success is stored in `running`. A stop takes the record out of `running` under its
 * lock and waits for the thread after releasing it. Epochs tell captures apart, so a request meant
 * for an earlier capture leaves the present one alone.
 */
#include "audio/capture.hpp"

#include <pthread.h>

#include <system_error>

#include "audio/capture_thread.hpp"
#include "audio_file/supported_rates.hpp"

namespace dubdesk {
namespace {

using namespace std::chrono_literals;

// Every layer call answers within its own bound; these bound the waits for the thread.
constexpr auto kReportPatience = 8000ms;
constexpr auto kStopPatience = 8000ms;

// Shared by every Capture in the process. The first open to reach the count gets epoch 1, and an
// open that fails after that has still used its number up.
std::atomic<std::uint32_t> capture_epoch{0};

AppError unavailable(std::string_view detail) {
  return error_new(ErrorCode::AudioMicUnavailable).with_detail(detail);
}

// A sound system that does not answer makes the input unavailable, whatever was asked.
AppError layer_failure(const DeviceError& failure, ErrorCode code) {
  if (failure.no_answer) return unavailable(failure.text);
  return error_new(code).with_detail(failure.text);
}

// The default input is only resolved to its id; the device returned comes from the input list in
// both cases. An id the list lacks gives AudioMicMissing, no default at all gives
// AudioNoMicrophone.
Result<DevicePtr> find_device(AudioHost& host, const std::optional<std::string>& device) {
  std::string wanted;
  if (device) {
    wanted = *device;
  } else {
    auto fallback = host.default_input();
    // Only a sound system that did not answer ends the search here; another failure leaves `id`
    // empty and is told as no microphone.
    if (!fallback && fallback.error().no_answer) return Unexpected(unavailable(fallback.error().text));
    std::optional<std::string> id;
    if (fallback && *fallback) id = (*fallback)->id();
    if (!id) return Unexpected(error_new(ErrorCode::AudioNoMicrophone));
    wanted = std::move(*id);
  }
  auto inputs = host.input_devices();
  if (!inputs) return Unexpected(layer_failure(inputs.error(), ErrorCode::AudioDevices));
  for (const DevicePtr& input : *inputs) {
    const auto id = input->id();
    if (id && *id == wanted) return input;
  }
  return Unexpected(error_new(ErrorCode::AudioMicMissing));
}

// An input with another sample format or an unsupported rate is refused, not converted.
Result<DeviceConfig> check_config(const AudioDevice& device) {
  auto config = device.default_input_config();
  if (!config) return Unexpected(unavailable(config.error().text));
  if (config->format != SampleFormat::F32) {
    return Unexpected(error_new(ErrorCode::AudioFormat)
                          .with_string("format", std::string(sample_format_name(config->format))));
  }
  if (!is_supported_rate(config->rate)) {
    return Unexpected(error_new(ErrorCode::AudioRate).with_number("rate", config->rate));
  }
  // Frames are counted by dividing by the channel count.
  if (config->channels == 0) return Unexpected(unavailable("the device reports no channels"));
  return *config;
}

}  // namespace

// Destroying a joinable std::thread ends the program, so the thread is joined or detached before
// `running` goes.
Capture::~Capture() { stop_capture(*this, std::nullopt); }

Json opened_input_json(const OpenedInput& opened) {
  Json json = Json::object();
  json["epoch"] = opened.epoch;
  json["id"] = opened.id;
  json["label"] = opened.label;
  json["channels"] = opened.channels;
  json["rate"] = opened.rate;
  json["server"] = opened.server;
  return json;
}

Result<OpenedInput> open_input(Capture& capture, AudioSystem& system,
                               const std::optional<std::string>& device,
                               std::shared_ptr<Channel> blocks,
                               std::shared_ptr<StreamClocks> clocks) {
  auto opening = capture.opening.lock();
  if (!opening) return Unexpected(std::move(opening.error()));
  // Comes before the device is looked up, so an open that fails later leaves no capture running.
  stop_capture(capture, std::nullopt);

  const std::unique_ptr<AudioHost> host = system.host();
  auto found = find_device(*host, device);
  if (!found) return Unexpected(std::move(found.error()));
  const DevicePtr input = std::move(*found);

  const std::uint32_t epoch = capture_epoch.fetch_add(1) + 1;
  auto stop = std::make_shared<std::atomic<bool>>(false);

  auto config = check_config(*input);
  if (!config) return Unexpected(std::move(config.error()));
  const auto id = input->id();
  if (!id) return Unexpected(error_new(ErrorCode::AudioMicMissing));
  auto server = host->server_name();
  if (!server) return Unexpected(layer_failure(server.error(), ErrorCode::AudioMicUnavailable));
  OpenedInput opened{epoch, *id, input->label(), config->channels, config->rate, std::move(*server)};

  // Shared with the thread, not borrowed: a detached thread can go on after this call has
  // returned.
  auto samples = std::make_shared<SampleWish>();
  auto report = std::make_shared<CaptureReport>();
  auto end = std::make_shared<CaptureThreadEnd>();
  std::thread thread;
  try {
    thread = std::thread(run_capture, CaptureJob{input, report, config->channels, config->rate,
                                                 std::move(blocks), stop, epoch, end, clocks,
                                                 samples});
  } catch (const std::system_error& failure) {
    return Unexpected(error_new(ErrorCode::AudioStreamStart).with_detail(failure.what()));
  }
  pthread_setname_np(thread.native_handle(), "native-capture");

  bool timed_out = false;
  // An empty `reported` means that no report came, and `timed_out` tells whether the patience ran
  // out; a report that did come may itself carry an error.
  auto reported = report->wait(kReportPatience, timed_out);
  if (!reported || !*reported) {
    // A failed thread ends by itself; one still starting is told to stop once it can.
    stop->store(true);
    // The thread object must not go out of scope joinable, and a join here could block for as long
    // as the start hangs.
    thread.detach();
    if (timed_out) return Unexpected(unavailable("the capture did not start in time"));
    if (!reported) return Unexpected(error_new(ErrorCode::AudioStreamStopped));
    return Unexpected(std::move(reported->error()));
  }

  auto running = capture.running.lock();
  if (!running) {
    stop->store(true);
    thread.detach();
    return Unexpected(std::move(running.error()));
  }
  // Set under the `running` lock and before the record is stored, so a stop that finds this
  // capture clears the clock after it was set, not before.
  if (clocks) clocks->set_input(input->clock());
  **running = RunningCapture{std::move(stop), std::move(thread), std::move(end), epoch, clocks,
                             std::move(samples)};
  return opened;
}

bool take_samples(Capture& capture, std::uint32_t epoch, std::uint64_t seq, bool on) {
  auto running = capture.running.lock();
  if (!running) return false;
  // The lock is held through ask(), so a stop cannot take the record out in between.
  const std::optional<RunningCapture>& slot = **running;
  if (!slot || slot->epoch != epoch) return false;
  slot->samples->ask(seq, on);
  return true;
}

void stop_capture(Capture& capture, std::optional<std::uint32_t> epoch) {
  std::optional<RunningCapture> record;
  {
    auto running = capture.running.lock();
    if (!running) return;
    std::optional<RunningCapture>& slot = **running;
    // Without an epoch whatever runs is stopped; with 7 running, a stop for 6 does nothing.
    if (!slot || (epoch && slot->epoch != *epoch)) return;
    record = std::move(slot);
    // A moved-from optional still holds a value, so without the reset the slot would go on looking
    // like a running capture.
    slot.reset();
  }
  // From here the lock is free, so the wait of up to eight seconds does not hold up take_samples.
  record->stop->store(true);
  if (record->clocks) record->clocks->set_input(std::nullopt);
  // The thread's own waits are bounded, so it ends; should it not, it is let go rather
  // than wedging every later open.
  if (record->end->wait(kStopPatience)) {
    record->thread.join();
  } else {
    record->thread.detach();
  }
}

}  // namespace dubdesk
