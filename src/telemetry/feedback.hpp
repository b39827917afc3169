#pragma once
// Feedback: the user's own message to the makers, sent at once and queued in the outbox
// only when the service cannot take it now.
#include <optional>
#include <string>

#include "core/error.hpp"
#include "telemetry/telemetry.hpp"

namespace dubdesk {

struct Feedback {
  std::string description;
  std::optional<std::string> email;
  std::optional<std::string> log;
  std::string kind;  // "problem" or "idea"
};

// The checks that need nothing but the arguments: the kind and the byte sizes.
Status check_feedback(const Feedback& feedback);

// Sends the feedback: "sent" when the service took it, "queued" when it waits in the
// outbox (rate limited, unreachable, a status neither success nor a client error).
Result<std::string> send_feedback(const Telemetry& telemetry, const Feedback& feedback);

}  // namespace dubdesk
