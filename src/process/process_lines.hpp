#pragma once
// What a processing run reads of the script and the session: the lines it handles, the
// chosen take of a line, and its progress as "job" events of kind "process".
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/host/emitter.hpp"
#include "core/job/job.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

// Copies of the script's "lines" in order, leaving out objects whose "cut" is present and
// not null; none when "lines" is not an array.
std::vector<Json> uncut_lines(const Json& script);

// The session's "star" of the line when it is a text naming a regular file in "takes";
// whether it is a take of that very line is not checked.
std::optional<std::string> line_chosen_take(const std::filesystem::path& project,
                                            const Json& session, const Json& line);

// Runs of every project go on side by side (each joins the kind); the stop at exit cancels
// them.
inline constexpr std::string_view kProcessJob = "process";

// The progress of one processing run and its cancel ticket; every call sends an event.
class ProcessProgress {
 public:
  ProcessProgress(Emitter& emitter, std::string project, JobTicket ticket);
  // done ÷ total as the fraction, 1 when total is 0.
  void operator()(std::uint64_t done, std::uint64_t total, std::string_view stage);
  const JobTicket& ticket() const { return job_.ticket(); }

 private:
  Job job_;
};

}  // namespace dubdesk
