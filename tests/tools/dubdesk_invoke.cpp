// dubdesk-invoke: runs commands of the program headless, the way the shell invokes them,
// and prints each reply (and on request each event) as one line of JSON.
#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/setup.hpp"
#include "app/worker_modes.hpp"
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "invoke_script.hpp"
#include "support/invoke_harness.hpp"
#include "support/test_catalogue.hpp"

namespace {

using namespace dubdesk;
using namespace dubdesk::testing;

// Printed exactly as it stands here. The options are parsed by hand in main, so a new one has to
// be added in both places, and the text must not contain a closing parenthesis followed by a
// double quote, which would end the literal.
constexpr const char* kHelp = R"(usage:
  dubdesk-invoke [OPTIONS] NAME ['JSON-ARGS']
  dubdesk-invoke [OPTIONS] --script FILE|-
  dubdesk-invoke --diarize ...   the worker mode of the program, as it runs it

Runs commands as the shell invokes them (the calling window's permission check, then the
dispatcher) after the program's setup, and prints one line of compact JSON per reply:
  {"ok": VALUE}    the command succeeded
  {"err": VALUE}   it failed: an error object, or a text for a refused call
  {"raw": {"contentType": TEXT, "size": BYTES}}   it answered raw bytes
JSON-ARGS is one JSON object; it defaults to {}.

options:
  --label L               the calling window's label (default main)
  --data DIR              the application data folder (default: the user's)
  --catalogue FILE        the model table, a JSON document
                            {"packs": [{"id", "licence", "files":
                              [{"name", "url", "sha256", "size"}]}]}
                          in place of the built-in one
  --body FILE             send FILE as a raw request body instead of JSON-ARGS
  --header x-name=value   a header of the raw body; may be repeated
  --raw-out FILE          write the raw bytes of the reply to FILE (replaced); a reply
                          that is not raw leaves FILE alone
  --events                print each event before the reply that follows it, as
                          {"event": NAME, "to": WINDOW or "*" for all, "payload": VALUE}
  --dialog PATH|cancel    the answer of the next file or folder dialog; may be repeated;
                          dialogs without an answer left are cancelled
  --script FILE|-         run the lines of FILE (- for standard input), one per line:
                            NAME [JSON-ARGS]           run and wait for the reply
                            --label L NAME [JSON-ARGS] the same from window L
                            & …                        start it without waiting; its reply
                                                       is printed when it arrives
                            sleep MS                   pause MS milliseconds
                            # …, or an empty line      ignored
                          each reply line carries the script's line number first:
                            {"line": N, "ok": VALUE} / {"line": N, "err": VALUE}
                          the tool ends when every reply has been printed
  --help                  this text

exit status: 0 when every command was answered, 1 when setup failed or --raw-out could not
be written, 2 for a bad command line or script.
)";

// Builds and writes each line under one lock, so that replies and events coming from different
// threads cannot mix within a line.
class Printer {
 public:
  void line(const Json& value) {
    std::lock_guard lock(mutex_);
    // A value that cannot be written as JSON still gives a line, "null", so the output keeps one
    // line per reply.
    std::string text = json_text(value, JsonLayout::Compact).value_or("null");
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Output to a pipe is normally buffered in blocks. Flushing lets a reading program see each
    // reply as soon as it is there.
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
};

// The optional members tell an option that was not given from one given with an empty value, which
// main relies on when it checks combinations.
struct Options {
  std::string label = "main";
  std::optional<std::filesystem::path> data;
  std::optional<std::string> catalogue;
  std::optional<std::filesystem::path> body;
  std::optional<std::filesystem::path> raw_out;
  std::vector<Header> headers;
  bool events = false;
  std::vector<std::string> dialogs;
  std::optional<std::string> script;
  std::vector<std::string> positional;
};

// Returns the exit status for a bad command line, so a caller can report and leave in one
// statement.
int usage_error(const std::string& message) {
  std::cerr << "dubdesk-invoke: " << message << "\n(see dubdesk-invoke --help)\n";
  return 2;
}

// Empty input gives an empty text, not nullopt.
std::optional<std::string> read_all(std::istream& in) {
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return out.str();
}

// The name "-" stands for standard input for every caller here, so it works for --catalogue and
// --body as well as --script. Files are opened in binary mode, which keeps the bytes of a body
// unchanged.
std::optional<std::string> read_file(const std::string& path) {
  if (path == "-") return read_all(std::cin);
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return read_all(in);
}

// The whole script is parsed before its first command starts, so a mistake on the last line means
// that nothing has run. Commands then start in order from this thread, and their replies are
// printed by the callback.
int run_script(InvokeHarness& harness, Printer& printer, const std::string& text) {
  std::vector<std::pair<std::size_t, ScriptLine>> lines;
  std::istringstream in(text);
  std::string raw;
  // Counts every line read, from 1 and including empty ones and comments, so the numbers match
  // what an editor shows.
  for (std::size_t number = 1; std::getline(in, raw); ++number) {
    auto parsed = parse_script_line(raw);
    if (auto* failure = std::get_if<std::string>(&parsed)) {
      return usage_error("script line " + std::to_string(number) + ": " + *failure);
    }
    lines.emplace_back(number, std::get<ScriptLine>(std::move(parsed)));
  }

  // This mutex guards the counter and the list of answered lines. The callbacks refer to these
  // locals, so the function must not return while a reply is still due.
  std::mutex mutex;
  std::condition_variable answered;
  std::size_t outstanding = 0;
  std::vector<std::size_t> done_lines;
  for (auto& [number, line] : lines) {
    if (const auto* sleep = std::get_if<ScriptSleep>(&line)) {
      // Pauses only the starting of further lines. Detached commands already running go on and may
      // print meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(sleep->milliseconds));
      continue;
    }
    auto* command = std::get_if<ScriptCommand>(&line);
    if (command == nullptr) continue;
    {
      std::lock_guard lock(mutex);
      // Counted before the start, because the reply may arrive before start returns and would
      // otherwise lower the counter from zero.
      ++outstanding;
    }
    // Copied into the callback, since a detached command may answer after the loop has moved on to
    // another line.
    const std::size_t line_number = number;
    harness.start(ShellCall{command->name, command->args, std::nullopt, {}, command->label},
                  [&, line_number](Reply reply) {
                    // The line number is inserted first so that it leads the printed object, and
                    // the key of the reply follows it.
                    Json out = Json::object();
                    out["line"] = line_number;
                    const Json answer = reply_json(reply);
                    for (const auto& [key, value] : answer.items()) out[key] = value;
                    // Printed before the line is marked as answered, so once a wait ends, the
                    // reply it waited for is already written out.
                    printer.line(out);
                    std::lock_guard lock(mutex);
                    --outstanding;
                    done_lines.push_back(line_number);
                    // Notifying with the lock still held keeps the waiting thread from leaving the
                    // function, and destroying the condition variable, during this call.
                    answered.notify_all();
                  });
    if (!command->detached) {
      std::unique_lock lock(mutex);
      answered.wait(lock, [&] {
        return std::find(done_lines.begin(), done_lines.end(), line_number) != done_lines.end();
      });
    }
  }
  std::unique_lock lock(mutex);
  // Collects the detached commands. The condition is tested before sleeping, so replies that came
  // in earlier, or a script without commands, do not block here.
  answered.wait(lock, [&] { return outstanding == 0; });
  return 0;
}

}  // namespace

// The command line is read and its combinations checked before the harness exists, so most usage
// errors cost no setup. Dialog answers and the event listener are put in place before setup_app,
// and commands run only after it. An error reply from a command still ends with status 0, because
// the command was answered.
int main(int argc, char** argv) {
  // Jobs run here start this executable as their worker, as they start the program.
  if (run_worker_mode(argc, argv)) return 0;
  Options options;
  std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument and moves the loop index past it, so it is not read again as an
    // option. It is taken as it is, even if it begins with two dashes. At the end of the list the
    // result is empty.
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) return std::nullopt;
      return args[++i];
    };
    if (arg == "--help") {
      std::cout << kHelp;
      return 0;
    }
    if (arg == "--events") {
      options.events = true;
    } else if (arg == "--label" || arg == "--data" || arg == "--body" || arg == "--header" ||
               arg == "--dialog" || arg == "--script" || arg == "--raw-out" ||
               arg == "--catalogue") {
      auto given = value();
      if (!given) return usage_error(arg + " needs a value");
      if (arg == "--label") options.label = *given;
      if (arg == "--data") options.data = *given;
      if (arg == "--catalogue") options.catalogue = *given;
      if (arg == "--body") options.body = *given;
      if (arg == "--raw-out") options.raw_out = *given;
      if (arg == "--dialog") options.dialogs.push_back(*given);
      if (arg == "--script") options.script = *given;
      if (arg == "--header") {
        // Splits at the first equals sign, so "x-a=b=c" gives the value "b=c".
        const auto equals = given->find('=');
        std::string name = given->substr(0, equals);
        // Lower-casing comes before the prefix check, so "X-Name=value" is accepted as x-name. The
        // unsigned char parameter matters because tolower is undefined for negative values.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Must come before the value is cut out: without an equals sign the position is npos, and
        // adding 1 would wrap to 0 and take the whole text as the value.
        if (equals == std::string::npos || !name.starts_with("x-")) {
          return usage_error("--header takes x-name=value");
        }
        options.headers.push_back(Header{name, given->substr(equals + 1)});
      }
    } else if (arg.starts_with("--")) {
      return usage_error("unknown option " + arg);
    } else {
      options.positional.push_back(arg);
    }
  }
  // A script excludes a command on the command line. Without one, a name and at most one argument
  // object are expected.
  if (options.script ? !options.positional.empty()
                     : options.positional.empty() || options.positional.size() > 2) {
    return usage_error(options.script ? "--script takes no command" : "give NAME ['JSON-ARGS']");
  }
  if (options.script && options.raw_out) return usage_error("--raw-out takes one command");
  if (options.body && options.positional.size() > 1) {
    return usage_error("--body replaces JSON-ARGS");
  }

  InvokeHarness harness;
  Printer printer;
  // Answers are queued in the order given. The word "cancel" is reserved, so a path spelled
  // exactly so cannot be given.
  for (const auto& answer : options.dialogs) {
    if (answer == "cancel") {
      harness.dialogs.cancel();
    } else {
      harness.dialogs.answer(answer);
    }
  }
  // Set before setup runs, so events emitted during setup are printed too.
  if (options.events) {
    harness.emitter.set_listener([&](const EmittedEvent& event) { printer.line(event_json(event)); });
  }

  SetupOptions setup;
  setup.data_folder = options.data;
  if (options.catalogue) {
    auto text = read_file(*options.catalogue);
    if (!text) return usage_error("cannot read " + *options.catalogue);
    auto document = json_parse(*text);
    if (!document) return usage_error("--catalogue: " + json_error_text(document.error()));
    auto table = catalogue_from_json(*document);
    if (!table) return usage_error("--catalogue: " + table.error());
    setup.catalogue = std::move(*table);
  }
  // A failed setup is printed on standard output under its own key, "setup", so it cannot be taken
  // for the reply of a command.
  if (auto ready = setup_app(harness.app(), setup); !ready) {
    Json out = Json::object();
    out["setup"] = error_to_reply(ready.error());
    printer.line(out);
    return 1;
  }

  // The text is read to its end before anything runs. With "-" the commands therefore start when
  // standard input closes, not as each line is typed.
  if (options.script) {
    auto text = read_file(*options.script);
    if (!text) return usage_error("cannot read " + *options.script);
    return run_script(harness, printer, *text);
  }

  ShellCall call;
  call.name = options.positional[0];
  call.label = options.label;
  call.headers = options.headers;
  if (options.body) {
    auto bytes = read_file(options.body->string());
    if (!bytes) return usage_error("cannot read " + options.body->string());
    call.body = std::vector<std::uint8_t>(bytes->begin(), bytes->end());
  } else if (options.positional.size() == 2) {
    auto parsed = json_parse(options.positional[1], JsonReadOptions::strict());
    if (!parsed) return usage_error("JSON-ARGS: " + json_error_text(parsed.error()));
    call.args = std::move(*parsed);
  }
  const Reply reply = harness.invoke(std::move(call));
  // The file is opened only for a raw reply, since opening it truncates it and another kind of
  // reply has to leave it as it was.
  if (options.raw_out && reply.kind == Reply::Kind::Raw) {
    std::ofstream out(*options.raw_out, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(reply.bytes.data()),
              static_cast<std::streamsize>(reply.bytes.size()));
    // Forces the buffered bytes out now, so a failure such as a full disk is noticed while it can
    // still be reported. The reply is not printed in that case.
    if (!out.flush()) {
      std::cerr << "dubdesk-invoke: cannot write " << options.raw_out->string() << "\n";
      return 1;
    }
  }
  printer.line(reply_json(reply));
  return 0;
}
