#pragma once
// The crash side of problem reports. C++ has no panic, so the hook covers the two ways a
// run ends by a fault: std::terminate (an uncaught exception, a broken noexcept) files a
// report at once, without waiting for any lock; a fatal signal (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGABRT) writes a crash note into the outbox folder with async-signal-safe calls
// only, and the next start files it as a report.
#include <string>
#include <string_view>
#include <vector>

#include "telemetry/telemetry.hpp"

namespace dubdesk {

// Installs both, wrapping the handlers installed before, which still run afterwards.
// Only for a telemetry object that is not empty; a later call points the installed hook at
// its own telemetry.
void install_panic_hook(const Telemetry& telemetry);

// Files every crash note of the outbox folder as a "panic" report and deletes the notes.
void file_crash_notes(const Telemetry& telemetry);

// The readable form of one line of the C library's backtrace ("file(symbol+offset)
// [address]"): the demangled symbol and the file.
std::string frame_text(std::string_view backtrace_line);

}  // namespace dubdesk
