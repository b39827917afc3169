/*
 * Answers questions about the server's devices by turning the PulseAudio client's asynchronous
 * requests into blocking calls. A host borrows the connection its system keeps, issues a request
 * under that connection's lock, and waits while a callback on the event thread fills a struct on
 * the caller's stack, marks it done and signals. What a listing gathered then becomes device
 * objects. A failure flagged as no answer is remembered by the host, whose later questions then
 * fail at once.
 */
#include "audio/pulse/pulse_system.hpp"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/operation.h>

#include <optional>
#include <vector>

#include "audio/pulse/pulse_connection.hpp"
#include "audio/pulse/pulse_device.hpp"

namespace dubdesk {
namespace {

// Serves sources and sinks alike. Only a port reported as not available counts: a device with no
// active port, or one whose port state is unknown, stays listed.
template <class Info>
bool port_unavailable(const Info* info) {
  return info->active_port != nullptr && info->active_port->available == PA_PORT_AVAILABLE_NO;
}

// A card's devices share its clock; a device of no card runs on one of its own.
std::string card_clock(std::uint32_t card, std::string_view own) {
  // A source and a sink on card 2 both get "card:2", so comparing the strings finds one clock.
  if (card != PA_INVALID_INDEX) return "card:" + std::to_string(card);
  return std::string(own);
}

// The description may be absent, and the name then stands in. A monitor reads what its sink plays,
// so without a card it takes the sink's clock name instead of one of its own.
PulseDeviceInfo device_info(const pa_source_info* info) {
  return {info->name, info->description != nullptr ? info->description : info->name,
          info->sample_spec, info->channel_map, true,
          card_clock(info->card, info->monitor_of_sink != PA_INVALID_INDEX &&
                                         info->monitor_of_sink_name != nullptr
                                     ? std::string("sink:") + info->monitor_of_sink_name
                                     : std::string("source:") + info->name)};
}

PulseDeviceInfo device_info(const pa_sink_info* info) {
  return {info->name, info->description != nullptr ? info->description : info->name,
          info->sample_spec, info->channel_map, false,
          card_clock(info->card, std::string("sink:") + info->name)};
}

// What one listing request gathers on the event thread.
struct Listing {
  PulseConnection* connection;
  std::vector<PulseDeviceInfo> devices;
  // Set by the last callback whether the listing ended well or not, since the wait ends on it.
  bool done = false;
  bool failed = false;
};

// Runs once per device with eol 0, then a last time with eol above 0 at the end of the list or
// below 0 on an error. That last call carries no device, so eol has to be tested before info is
// read.
template <class Info>
void on_listed(pa_context*, const Info* info, int eol, void* data) {
  auto* listing = static_cast<Listing*>(data);
  if (eol != 0) {
    listing->failed = eol < 0;
    listing->done = true;
    listing->connection->signal();
    return;
  }
  if (port_unavailable(info)) return;
  if constexpr (std::is_same_v<Info, pa_source_info>) {
    if (info->monitor_of_sink != PA_INVALID_INDEX) return;  // what an output plays
  }
  // The entry is copied out here because the library's info is valid only during the callback.
  listing->devices.push_back(device_info(info));
}

struct ServerInfo {
  PulseConnection* connection;
  // Stays empty when the server names no default source or the reply carries no info.
  std::optional<std::string> default_source;
  std::string name;
  bool done = false;
};

// PipeWire's PulseAudio service names itself "PulseAudio (on PipeWire x.y.z)".
std::string server_display_name(std::string_view reported) {
  // "PulseAudio (on PipeWire 1.2.3)" gives "PipeWire"; a name without that word, even an empty
  // one, gives "PulseAudio".
  return reported.find("PipeWire") != std::string_view::npos ? "PipeWire" : "PulseAudio";
}

// The mutex in kept_ guards only the connection shared between hosts. connection_ and failure_
// belong to this host and are read and set without a lock, so one host must not be used from two
// threads at once.
class PulseHost final : public AudioHost {
 public:
  explicit PulseHost(std::shared_ptr<PulseSystem::Kept> kept) : kept_(std::move(kept)) {}

  // Takes two requests, the server's state and then the source list, and matches them by name.
  // Having no usable default is a success holding a null pointer, not an error.
  DeviceResult<DevicePtr> default_input() override {
    auto server = server_info();
    if (!server) return tl::unexpected(server.error());
    const std::optional<std::string>& name = server->default_source;
    if (!name) return DevicePtr();
    auto sources = listed(true);
    if (!sources) return tl::unexpected(sources.error());
    for (const DevicePtr& source : *sources) {
      // The downcast holds because listed() builds nothing but PulseDevice objects.
      if (static_cast<const PulseDevice&>(*source).info().name == *name) return source;
    }
    return DevicePtr();  // the default is a monitor, or gone since
  }

  DeviceResult<std::vector<DevicePtr>> input_devices() override { return listed(true); }
  DeviceResult<std::vector<DevicePtr>> output_devices() override { return listed(false); }

  DeviceResult<std::string> server_name() override {
    auto server = server_info();
    if (!server) return tl::unexpected(server.error());
    return server_display_name(server->name);
  }

 private:
  // Fetches the shared connection at the first question and holds it from then on. This host does
  // not check it again, so replacing a dropped connection falls to a host that has not yet taken
  // one.
  DeviceResult<PulseConnection*> connection() {
    if (failure_) return tl::unexpected(*failure_);
    if (!connection_) {
      // Held across the connect, so two hosts asking at the same time end up on one connection
      // instead of opening two.
      std::lock_guard lock(kept_->mutex);
      if (!kept_->connection || !kept_->connection->connected()) {
        // Gives up only the kept reference: a host still holding the old connection keeps it
        // alive. If the connect below fails, the slot stays empty and a later host tries again.
        kept_->connection.reset();
        auto connected = PulseConnection::connect();
        if (!connected) return tl::unexpected(remember(connected.error()));
        kept_->connection = std::move(*connected);
      }
      connection_ = kept_->connection;
    }
    return connection_.get();
  }

  // A server that did not answer is not asked again by this host.
  DeviceError remember(DeviceError failure) {
    // Other failures are not stored, so the next question tries again.
    if (failure.no_answer) failure_ = failure;
    return failure;
  }

  // Runs one request and waits for its end; a request that outlives the patience is
  // cancelled, so its callback never runs on data that is gone.
  template <class Done>
  DeviceResult<void> await(PulseConnection& connection, pa_operation* operation, Done done,
                           std::string_view what) {
    // Both callers take the connection's lock before issuing the request and hold it until this
    // returns. A null operation means the request was never started, so there is nothing to wait
    // for or release.
    if (operation == nullptr) return tl::unexpected(connection.last_error(what));
    const bool answered = connection.wait(done);
    if (!answered) pa_operation_cancel(operation);
    // Releasing the reference does not stop a request, which is why the timed-out one is cancelled
    // first.
    pa_operation_unref(operation);
    if (!answered) return tl::unexpected(remember(connection.timed_out(what)));
    return {};
  }

  // The callback captures nothing, as a C function pointer requires, and reaches the local struct
  // through its data argument. It marks the struct done even for a null info, so a failed request
  // ends the wait with empty fields instead of running into the timeout.
  DeviceResult<ServerInfo> server_info() {
    auto connection = this->connection();
    if (!connection) return tl::unexpected(connection.error());
    ServerInfo server{*connection};
    PulseConnection::Lock lock(**connection);
    pa_operation* operation = pa_context_get_server_info(
        (*connection)->context(),
        [](pa_context*, const pa_server_info* info, void* data) {
          auto* server = static_cast<ServerInfo*>(data);
          if (info != nullptr && info->default_source_name != nullptr) {
            server->default_source = info->default_source_name;
          }
          if (info != nullptr && info->server_name != nullptr) server->name = info->server_name;
          server->done = true;
          server->connection->signal();
        },
        &server);
    auto answered = await(**connection, operation, [&] { return server.done; },
                          "asking for the server's state");
    if (!answered) return tl::unexpected(answered.error());
    return server;
  }

  // Gathers plain descriptions under the lock and builds the devices after releasing it. An error
  // on the way returns no partial list.
  DeviceResult<std::vector<DevicePtr>> listed(bool inputs) {
    auto connection = this->connection();
    if (!connection) return tl::unexpected(connection.error());
    Listing listing{*connection};
    {
      PulseConnection::Lock lock(**connection);
      pa_context* context = (*connection)->context();
      pa_operation* operation =
          inputs ? pa_context_get_source_info_list(context, on_listed<pa_source_info>, &listing)
                 : pa_context_get_sink_info_list(context, on_listed<pa_sink_info>, &listing);
      auto answered =
          await(**connection, operation, [&] { return listing.done; }, "listing devices");
      if (!answered) return tl::unexpected(answered.error());
      // Read while the lock is still held, before another request on the shared connection can
      // change the last error.
      if (listing.failed) return tl::unexpected((*connection)->last_error("listing devices"));
    }
    std::vector<DevicePtr> devices;
    for (PulseDeviceInfo& info : listing.devices) {
      devices.push_back(std::make_shared<PulseDevice>(std::move(info)));
    }
    return devices;
  }

  std::shared_ptr<PulseSystem::Kept> kept_;
  std::shared_ptr<PulseConnection> connection_;
  std::optional<DeviceError> failure_;
};

}  // namespace

// Each host shares ownership of the kept state, so it may outlive the system that made it.
std::unique_ptr<AudioHost> PulseSystem::host() { return std::make_unique<PulseHost>(kept_); }

}  // namespace dubdesk
