/*
 * Works out how long the web view's sound takes to be heard, by picking its stream out of those
 * the sound server lists. measure_output_latency gets the streams from the host, collects this
 * process's web children from /proc, and hands both to web_audio_latency, which filters the
 * streams and converts microseconds to seconds. The processes are looked up anew on each call, so
 * no state is kept between calls. A process whose stat cannot be read is skipped, while a failed
 * stream listing comes back as an error.
 */
#include "audio/output_latency.hpp"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "audio/device_lists.hpp"

namespace dubdesk {
namespace {

// The kernel keeps 15 characters of a program's name.
constexpr std::string_view kWebProcessName = "WebKitWebProces";

struct ProcessStat {
  std::string name;
  long parent = 0;
};

// "<pid> (<name>) <state> <ppid> …"; the name may hold blanks and parentheses, so it ends
// at the last ')'.
std::optional<ProcessStat> read_stat(const std::filesystem::path& file) {
  std::ifstream in(file);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::size_t open = text.find('(');
  const std::size_t close = text.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  const std::size_t state = text.find_first_not_of(' ', close + 1);
  if (state == std::string::npos) return std::nullopt;
  // The state is a single character, so the parent id is looked for right after it. With "12 (a)
  // b) S 7 1" the name is "a) b" and the parent 7.
  const std::size_t ppid = text.find_first_not_of(' ', state + 1);
  if (ppid == std::string::npos) return std::nullopt;
  ProcessStat stat{text.substr(open + 1, close - open - 1)};
  auto [end, failure] = std::from_chars(text.data() + ppid, text.data() + text.size(), stat.parent);
  if (failure != std::errc()) return std::nullopt;
  return stat;
}

std::optional<long> process_id_of(const std::filesystem::path& folder) {
  const std::string name = folder.filename().string();
  long id = 0;
  auto [end, failure] = std::from_chars(name.data(), name.data() + name.size(), id);
  // The whole name must be a number: "12" gives 12, while "12a" and "self" are no process folders.
  if (failure != std::errc() || end != name.data() + name.size() || id <= 0) return std::nullopt;
  return id;
}

}  // namespace

std::vector<long> own_web_processes(const std::filesystem::path& proc, long parent) {
  std::vector<long> found;
  std::error_code failure;
  // With the error code, a folder that cannot be opened yields no entries instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(proc, failure)) {
    const auto id = process_id_of(entry.path());
    if (!id) continue;
    const auto stat = read_stat(entry.path() / "stat");  // gone since the listing: none
    if (stat && stat->parent == parent && stat->name == kWebProcessName) found.push_back(*id);
  }
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(found.begin(), found.end());
  return found;
}

std::optional<double> web_audio_latency(std::span<const PlaybackStream> streams,
                                        std::span<const long> web_processes,
                                        std::uint32_t rate) {
  std::optional<std::uint64_t> most;
  for (const PlaybackStream& stream : streams) {
    const bool ours = stream.process_id &&
                      std::find(web_processes.begin(), web_processes.end(),
                                *stream.process_id) != web_processes.end();
    if (!ours || stream.role != kWebAudioRole || stream.rate != rate || stream.corked) continue;
    // Both parts are in microseconds: 20000 in the stream and 15000 in the sink make 35000,
    // returned as 0.035.
    most = std::max(most.value_or(0), stream.buffer_usec + stream.sink_usec);
  }
  if (!most) return std::nullopt;
  return static_cast<double>(*most) / 1e6;
}

Result<Json> measure_output_latency(AudioHost& host, std::uint32_t rate) {
  auto streams = host.playback_streams();
  if (!streams) return Unexpected(devices_error(streams.error()));
  const std::vector<long> web = own_web_processes("/proc", static_cast<long>(getpid()));
  const auto latency = web_audio_latency(*streams, web, rate);
  // No matching stream is a successful answer of null, not an error.
  return latency ? Json(*latency) : Json(nullptr);
}

}  // namespace dubdesk
