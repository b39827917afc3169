/*
 * Turns a dying run into a queued problem report by two routes that share one HookState.
 * std::terminate leads to on_terminate, which runs ordinary allocating code and hands a report
 * straight to send_report. A fatal signal leads to on_fatal_signal, which writes a raw ".crash"
 * note that file_crash_notes later parses into a report. The filing flag lets one failure per
 * process write its account, and both kinds of backtrace pass through kept_frames.
 * install_panic_hook has to fill the state before it sets the handlers.
 */
#include "telemetry/panic_hook.hpp"

#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "core/commit.hpp"
#include "core/files.hpp"
#include "telemetry/outbox.hpp"
#include "telemetry/reports.hpp"

namespace dubdesk {
namespace panic_detail {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMostFrames = 64;
// The ending differs from the ".json" that list_outbox looks for, so a note is not taken for a
// queued request. The signal handler uses data() as a C string, so this must stay a whole literal.
constexpr std::string_view kNoteSuffix = ".crash";
// Frames of the hook itself and of the runtime's failure machinery say nothing.
constexpr std::string_view kDroppedFrames[] = {"dubdesk::panic_detail", "dubdesk::telemetry",
                                               "__cxa_", "std::terminate", "__gnu_cxx::",
                                               "backtrace", "__restore_rt", "abort", "raise"};

// Everything the signal handler needs, made before any crash: it must not allocate.
struct HookState {
  std::shared_ptr<TelemetryCore> core;
  std::terminate_handler previous_terminate = nullptr;
  char note_folder[4096] = {};
  std::size_t note_folder_size = 0;
  // Set by the first failure and not cleared, so a crash inside the filing code goes straight on
  // to ending the process.
  std::atomic<bool> filing{false};
};

// First called from install_panic_hook, so the allocation and the static's initialisation are over
// before a signal handler asks for the state.
HookState& hook() {
  static HookState* state = new HookState();  // lives until the process ends
  return *state;
}

// Writes the decimal digits of n, zero-padded to `width`, and answers the end.
char* put_number(char* out, unsigned long long n, int width) {
  // A 64-bit number has at most 20 digits, so 24 is enough while width stays within 24. Digits are
  // gathered lowest first and copied out in reverse: 42 with width 4 is "2400" here and "0042" in
  // out. No NUL is written.
  char digits[24];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n != 0);
  while (count < width) digits[count++] = '0';
  while (count > 0) *out++ = digits[--count];
  return out;
}

char* put_text(char* out, const char* text) {
  while (*text != '\0') *out++ = *text++;
  return out;
}

const char* signal_name(int signal) {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

// Async-signal-safe calls only: the note is written to a hidden file and renamed into
// place, so the next start never reads half a note.
void on_fatal_signal(int signal) {
  HookState& state = hook();
  if (!state.filing.exchange(true)) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char final_path[4200];
    char temp_path[4200];
    char* end = final_path;
    std::memcpy(end, state.note_folder, state.note_folder_size);
    end += state.note_folder_size;
    end = put_text(end, "/");
    // Marks where the file name begins, so that the hidden name can be built from the same bytes:
    // second 1700000000 in process 4321 gives "001700000000-4321.crash", written first with a dot
    // in front.
    char* name = end;
    end = put_number(end, static_cast<unsigned long long>(now.tv_sec < 0 ? 0 : now.tv_sec), 12);
    end = put_text(end, "-");
    end = put_number(end, static_cast<unsigned long long>(getpid()), 1);
    end = put_text(end, kNoteSuffix.data());
    *end = '\0';
    char* temp = temp_path;
    std::memcpy(temp, final_path, static_cast<std::size_t>(name - final_path));
    temp += name - final_path;
    *temp++ = '.';
    std::memcpy(temp, name, static_cast<std::size_t>(end - name) + 1);

    mkdir(state.note_folder, 0700);
    const int fd = open(temp_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
      char line[64];
      char* text = put_text(line, signal_name(signal));
      text = put_text(text, "\n");
      (void)!write(fd, line, static_cast<std::size_t>(text - line));
      void* frames[kMostFrames];
      const int count = backtrace(frames, kMostFrames);
      backtrace_symbols_fd(frames, count, fd);
      close(fd);
      (void)commit_file_in_signal(temp_path, final_path, state.note_folder);
    }
  }
  ::signal(signal, SIG_DFL);
  // The signal is blocked while its own handler runs, so this one is delivered on return, with the
  // default action. The process thus ends by the signal that struck it.
  raise(signal);
}

std::string exception_text() {
  const std::exception_ptr failure = std::current_exception();
  if (!failure) return "terminate";
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
  }
  return "terminate";
}

// Lines are made readable first, because the dropped prefixes are compared with demangled names,
// which frame_text puts in front of the file.
std::vector<std::string> kept_frames(const std::vector<std::string>& lines) {
  std::vector<std::string> frames;
  for (const auto& line : lines) {
    std::string frame = frame_text(line);
    bool dropped = false;
    for (std::string_view prefix : kDroppedFrames) dropped = dropped || frame.starts_with(prefix);
    if (!dropped) frames.push_back(std::move(frame));
  }
  return frames;
}

// The earlier handler runs after the report; should it return, or there be none, abort ends the
// process. That raises SIGABRT, and the filing flag keeps on_fatal_signal from writing a note
// about the same failure.
void on_terminate() {
  HookState& state = hook();
  if (!state.filing.exchange(true)) {
    void* frames[kMostFrames];
    const int count = backtrace(frames, kMostFrames);
    std::vector<std::string> lines;
    if (char** symbols = backtrace_symbols(frames, count)) {
      lines.assign(symbols, symbols + count);
      std::free(symbols);
    }
    // Whatever fails here (a lock held by the failing thread, a full disk) is dropped.
    (void)send_report(Telemetry{state.core},
                      Report{"panic", std::nullopt, exception_text(), kept_frames(lines),
                             std::nullopt},
                      ReportWait::GiveUp);
  }
  if (state.previous_terminate) state.previous_terminate();
  std::abort();
}

}  // namespace panic_detail

// Takes what stands between the bracket and the plus sign: "./app(_ZN3foo3barEv+0x1c) [0x55]"
// becomes "foo::bar() @ ./app". Without a symbol, as in "./app(+0x1c)", the file alone is
// answered; without a bracket pair the line comes back unchanged, and a name that does not
// demangle is used raw.
std::string frame_text(std::string_view line) {
  const std::size_t open = line.find('(');
  const std::size_t close = line.find(')', open == std::string_view::npos ? 0 : open);
  if (open == std::string_view::npos || close == std::string_view::npos) {
    return std::string(line);
  }
  const std::string_view file = line.substr(0, open);
  std::string_view symbol = line.substr(open + 1, close - open - 1);
  symbol = symbol.substr(0, symbol.find('+'));
  if (symbol.empty()) return std::string(file);
  const std::string mangled(symbol);
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  std::string out = status == 0 && demangled ? demangled : mangled;
  std::free(demangled);
  return out + " @ " + std::string(file);
}

void install_panic_hook(const Telemetry& telemetry) {
  using namespace panic_detail;
  HookState& state = hook();
  if (!telemetry.core) return;
  const std::string folder = telemetry.core->outbox.string();
  if (folder.size() >= sizeof(state.note_folder)) return;
  std::memcpy(state.note_folder, folder.data(), folder.size());
  state.note_folder[folder.size()] = '\0';
  state.note_folder_size = folder.size();
  // Must be read before core is replaced, as a core already set is the sign of an earlier call.
  // Installing twice would make on_terminate its own previous handler, and it would call itself
  // without end.
  const bool installed = state.core != nullptr;
  state.core = telemetry.core;
  // A later setup (the tests make several) points the hook at its own telemetry.
  if (installed) return;
  // The first backtrace loads the unwinder; later calls no longer allocate.
  void* warm[1];
  (void)backtrace(warm, 1);
  state.previous_terminate = std::set_terminate(on_terminate);

  // After a stack overflow the normal stack has no room for a handler, so SA_ONSTACK moves it
  // here. The array is static because it stays registered, for the calling thread, after this
  // function returns.
  static char alternate_stack[64 * 1024];
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof(alternate_stack);
  sigaltstack(&stack, nullptr);
  struct sigaction action {};
  action.sa_handler = on_fatal_signal;
  action.sa_flags = SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) sigaction(signal, &action, nullptr);
}

void file_crash_notes(const Telemetry& telemetry) {
  if (!telemetry.core) return;
  std::error_code ec;
  std::filesystem::directory_iterator it(telemetry.core->outbox, ec);
  if (ec) return;
  // The paths are collected first, because the second loop deletes notes from the folder and
  // queues reports into it, and an iterator need not show such changes consistently.
  std::vector<std::filesystem::path> notes;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with('.') && name.ends_with(panic_detail::kNoteSuffix)) {
      notes.push_back(entry.path());
    }
  }
  for (const auto& note : notes) {
    auto text = read_file_bytes(note);
    // Deleted before it is parsed or sent, so a note that cannot be used does not come back at the
    // next start.
    discard_path(note);
    if (!text || !*text) continue;
    std::vector<std::string> lines;
    std::size_t start = 0;
    const std::string& bytes = **text;
    while (start < bytes.size()) {
      const std::size_t end = std::min(bytes.find('\n', start), bytes.size());
      lines.push_back(bytes.substr(start, end - start));
      start = end + 1;
    }
    if (lines.empty()) continue;
    const std::string message = "crashed by " + lines.front();
    lines.erase(lines.begin());
    (void)send_report(telemetry,
                      Report{"panic", std::nullopt, message, panic_detail::kept_frames(lines),
                             std::nullopt},
                      ReportWait::Wait);
  }
}

}  // namespace dubdesk
