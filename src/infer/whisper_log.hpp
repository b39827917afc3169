#pragma once
// The recogniser library's log, routed into the diagnostics log ("dubdesk::asr") so that
// the library never writes to standard error itself: its warnings and errors (why a model
// did not load) as warnings, everything else at debug level, which the log leaves out
// unless asked.
#include <string_view>

namespace dubdesk {

// One line of the library's log at its own level (1 debug, 2 info, 3 warning, 4 error,
// 5 the continuation of the line before).
void whisper_log_line(int level, std::string_view text);

}  // namespace dubdesk
