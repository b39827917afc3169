/*
 * Registers the telemetry commands, each as a name, a handler and a list of descriptors that say
 * where the handler's parameters come from. The handlers hold little logic: they pass decoded
 * arguments to the telemetry functions and turn the outcome into JSON or an error. Apart from
 * feedback they are registered as light commands.
 */
#include "telemetry/commands.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "telemetry/feedback.hpp"
#include "telemetry/reports.hpp"
#include "telemetry/session_log.hpp"
#include "telemetry/usage_events.hpp"

namespace dubdesk {
void install_telemetry(CommandTable& table) {
  table.light(
      "telemetry_state",
      [](CommandEnv&, Telemetry& telemetry) -> Result<Json> {
        return prefs_json(current_prefs(telemetry));
      },
      State<Telemetry>{"telemetry"});
  // The descriptors after the handler follow the order of its parameters past CommandEnv, so the
  // two lists must be changed together. Here name and props come from the arguments and telemetry
  // from the shared state.
  table.light(
      "telemetry_event",
      [](CommandEnv&, std::string name, std::optional<Json> props,
         Telemetry& telemetry) -> Result<Json> {
        return null_or_error(record_usage_event(telemetry, name, props));
      },
      Arg<std::string>{"name"}, Arg<std::optional<Json>>{"props"}, State<Telemetry>{"telemetry"});
  table.light(
      "telemetry_close",
      [](CommandEnv&, Telemetry& telemetry) -> Result<Json> {
        return null_or_error(close_telemetry(telemetry));
      },
      State<Telemetry>{"telemetry"});
  table.light(
      "telemetry_note",
      [](CommandEnv&, std::string line, Telemetry& telemetry) -> Result<Json> {
        // size() counts bytes, not characters: 2000 bytes pass and 2001 are refused, so a text of
        // two-byte letters reaches the limit after 1000 of them. Refused lines are not logged.
        if (line.size() > 2000) return Unexpected(error_invalid("line too long"));
        log_line(telemetry, line);
        return Json(nullptr);
      },
      Arg<std::string>{"line"}, State<Telemetry>{"telemetry"});
  table.light(
      "telemetry_log",
      [](CommandEnv&, Telemetry& telemetry) -> Result<Json> {
        return Json(session_log_text(telemetry));
      },
      State<Telemetry>{"telemetry"});
  // Only kind is required; the other arguments are optional and reach the report as empty
  // optionals when absent. Report is filled by position, so its members must keep the order kind,
  // code, message, stack, action.
  table.light(
      "telemetry_report",
      [](CommandEnv&, std::string kind, std::optional<std::string> code,
         std::optional<std::string> message, std::optional<std::vector<std::string>> stack,
         std::optional<std::string> action, Telemetry& telemetry) -> Result<Json> {
        return null_or_error(check_report(
            telemetry, Report{std::move(kind), std::move(code), std::move(message),
                              std::move(stack), std::move(action)}));
      },
      Arg<std::string>{"kind"}, Arg<std::optional<std::string>>{"code"},
      Arg<std::optional<std::string>>{"message"},
      Arg<std::optional<std::vector<std::string>>>{"stack"},
      Arg<std::optional<std::string>>{"action"}, State<Telemetry>{"telemetry"});
  // Registered as blocking because send_feedback waits for the service's answer, which would hold
  // up the light commands.
  table.blocking(
      "telemetry_feedback",
      [](CommandEnv&, std::string description, std::optional<std::string> email,
         std::optional<std::string> log, std::string kind, Telemetry& telemetry) -> Result<Json> {
        const Feedback feedback{std::move(description), std::move(email), std::move(log),
                                std::move(kind)};
        // send_feedback does not repeat the checks of kind and byte sizes, so this call has to
        // come first.
        if (auto checked = check_feedback(feedback); !checked) {
          return Unexpected(std::move(checked.error()));
        }
        auto sent = send_feedback(telemetry, feedback);
        if (!sent) return Unexpected(std::move(sent.error()));
        // The caller receives the text "sent" or "queued"; both count as success.
        return Json(std::move(*sent));
      },
      Arg<std::string>{"description"}, Arg<std::optional<std::string>>{"email"},
      Arg<std::optional<std::string>>{"log"}, Arg<std::string>{"kind"},
      State<Telemetry>{"telemetry"});
}

}  // namespace dubdesk
