/*
 * Ties the audio command names to their handlers. install_audio lists each handler with its
 * arguments and managed state in the order of the handler's parameters; the handlers are thin and
 * pass the work to the capture, clock and device list functions, turning results into JSON.
 */
#include "audio/commands.hpp"

#include "audio/audio_clock.hpp"
#include "audio/capture.hpp"
#include "audio/device_lists.hpp"
#include "audio/output_commands.hpp"
#include "audio/stream_clocks.hpp"

namespace dubdesk {
namespace {

Result<Json> audio_open(CommandEnv& env, std::optional<std::string> device, ChannelArg blocks,
                        Capture& capture, AudioSystem& system) {
  // The id is looked up together with the calling window's label. This comes before the input is
  // opened, so an unknown channel leaves no capture behind.
  auto channel = env.app.channels.find(env.call.window_label, blocks.id);
  if (!channel) return Unexpected(error_invalid("blocks: no such channel"));
  auto opened =
      open_input(capture, system, device, std::move(channel), env.app.state.get<StreamClocks>());
  if (!opened) return Unexpected(std::move(opened.error()));
  return opened_input_json(*opened);
}

Result<Json> audio_close(CommandEnv&, std::uint32_t epoch, Capture& capture) {
  stop_capture(capture, epoch);
  return Json(nullptr);
}

// The epoch names the capture and the rising `seq` orders the requests, so that a late one cannot
// undo a newer one.
Result<Json> audio_samples(CommandEnv&, std::uint32_t epoch, std::uint64_t seq, bool on,
                           Capture& capture) {
  return Json(take_samples(capture, epoch, seq, on));
}

Result<Json> audio_clock(CommandEnv&) { return Json(audio_clock_ms()); }

Result<Json> audio_inputs(CommandEnv&, AudioSystem& system) {
  // The temporary host lives until the full expression ends, which covers the whole listing.
  return list_input_devices(*system.host());
}

Result<Json> audio_outputs(CommandEnv&, AudioSystem& system) {
  return list_output_devices(*system.host());
}

}  // namespace

void install_audio(CommandTable& table) {
  table.blocking("audio_open", audio_open, Arg<std::optional<std::string>>{"device"},
                 Arg<ChannelArg>{"blocks"}, State<Capture>{"capture"},
                 State<AudioSystem>{"audio"});
  table.blocking("audio_close", audio_close, Arg<std::uint32_t>{"epoch"},
                 State<Capture>{"capture"});
  table.light("audio_samples", audio_samples, Arg<std::uint32_t>{"epoch"},
              Arg<std::uint64_t>{"seq"}, Arg<bool>{"on"}, State<Capture>{"capture"});
  table.blocking("audio_clock", audio_clock);
  table.blocking("audio_inputs", audio_inputs, State<AudioSystem>{"audio"});
  table.blocking("audio_outputs", audio_outputs, State<AudioSystem>{"audio"});
  register_output_commands(table);
}

}  // namespace dubdesk
