/*
 * Works out from two environment variables whether the process needs a bus address of its own, and
 * sets one only then.
 */
#include "shell/session_bus.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace dubdesk {

std::optional<std::string> bus_address_to_set(const char* address, const char* runtime_folder) {
  if (address && *address) return std::nullopt;
  if (runtime_folder && *runtime_folder) {
    std::error_code error;
    // The error_code form does not throw; a folder that cannot be examined counts as having no
    // bus.
    if (std::filesystem::exists(std::filesystem::path(runtime_folder) / "bus", error)) return std::nullopt;
  }
  return std::string("disabled:");
}

void skip_bus_launch() {
  const auto address = bus_address_to_set(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"));
  if (address) ::setenv("DBUS_SESSION_BUS_ADDRESS", address->c_str(), 1);
}

}  // namespace dubdesk
