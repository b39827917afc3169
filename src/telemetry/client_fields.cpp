/*
 * Copies a telemetry body and stamps it with the sender's details; if the state cannot be read,
 * "install" is sent as an empty string.
 */
#include "telemetry/client_fields.hpp"

#include "generated/app_identity.hpp"

namespace dubdesk {

Json client_fields(TelemetryCore& core, const Json& body) {
  Json out = body.is_object() ? body : Json::object();
  std::string install;
  if (auto state = core.state.read()) install = (*state)->install;
  out["install"] = std::move(install);
  out["app_version"] = identity::kVersion;
  out["os"] = kOsText;
  return out;
}

}  // namespace dubdesk
