#pragma once
#include <string_view>
#include <vector>

namespace dubdesk {

// The speaker-diarization worker: the arguments after "--diarize", audio on standard
// input, one answer on standard output. Always returns normally.
void run_diarize_worker(const std::vector<std::string_view>& args);

}  // namespace dubdesk
