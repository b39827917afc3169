#pragma once
// The output latency of the web view's sound, measured in the sound server: the web view's
// audio context does not report one, so the page cannot tell when a frame it renders is
// heard. Its playback stream is the one whose client is one of this program's own web
// processes (a child of this process, found in /proc, never by a name a client gives
// itself) and that says it plays web audio at the context's rate.
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "audio/device_layer.hpp"
#include "core/error.hpp"

namespace dubdesk {

inline constexpr std::string_view kWebAudioRole = "webaudio";

// The ids of the processes under `proc` (the form of /proc) whose parent is `parent` and
// that run the web view's content process.
std::vector<long> own_web_processes(const std::filesystem::path& proc, long parent);

// Seconds from a frame written to the stream to its being heard (what the stream holds plus
// what the output holds), of the running web-audio stream at `rate` of one of
// `web_processes`; the largest when several match, none when none does.
std::optional<double> web_audio_latency(std::span<const PlaybackStream> streams,
                                        std::span<const long> web_processes,
                                        std::uint32_t rate);

// The latency of this process's web-audio stream at `rate` now, in seconds, or null.
Result<Json> measure_output_latency(AudioHost& host, std::uint32_t rate);

}  // namespace dubdesk
