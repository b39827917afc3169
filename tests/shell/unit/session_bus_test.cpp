// The session bus address the studio gives itself: none of its own while the process has an
// address or its runtime folder holds a bus, and one with which GLib gives up at once,
// without starting a bus through dbus-launch.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/session_bus.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

using testing::TempFolder;

TEST(SessionBus, NamesAnAddressOnlyWithoutOneAndWithoutABusInTheRuntimeFolder) {
  const TempFolder with_bus;
  with_bus.write(with_bus / "bus", "");
  const TempFolder without_bus;
  struct Case {
    const char* address;
    std::optional<std::string> runtime;
    std::optional<std::string> set;
  };
  const Case cases[] = {
      {"unix:path=/run/user/1000/bus", without_bus.path().string(), std::nullopt},
      {nullptr, with_bus.path().string(), std::nullopt},
      {"", with_bus.path().string(), std::nullopt},
      {nullptr, without_bus.path().string(), "disabled:"},
      {"", without_bus.path().string(), "disabled:"},
      {nullptr, std::nullopt, "disabled:"},
      {nullptr, "", "disabled:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address ? c.address : "(none)") + " " + c.runtime.value_or("(none)"));
    EXPECT_EQ(bus_address_to_set(c.address, c.runtime ? c.runtime->c_str() : nullptr), c.set);
  }
}

// Whether asking GLib for the session bus ran a dbus-launch found on PATH: the stand-in
// leaves a mark and fails, as a launch on a machine without a session does.
bool launched_asking_for_the_bus(const TempFolder& folder) {
  std::filesystem::remove(folder / "launched");
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus) g_object_unref(bus);
  if (error) g_error_free(error);
  return std::filesystem::exists(folder / "launched");
}

TEST(SessionBus, TheAddressItNamesKeepsGlibFromLaunchingABus) {
  const TempFolder folder;
  folder.write(folder / "dbus-launch", "#!/bin/sh\ntouch \"$(dirname \"$0\")/launched\"\nexit 1\n");
  ::chmod((folder / "dbus-launch").c_str(), 0755);
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string kept_address = address ? address : "";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string kept_runtime = runtime ? runtime : "";
  const char* display = std::getenv("DISPLAY");
  const std::string kept_display = display ? display : "";
  ::setenv("PATH", (folder.path().string() + ":" + path).c_str(), 1);
  ::setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  // GLib launches a bus only for a process with a display, as the studio's window has.
  ::setenv("DISPLAY", ":99", 1);

  // Without an address GLib launches a bus of its own.
  EXPECT_TRUE(launched_asking_for_the_bus(folder));
  skip_bus_launch();
  EXPECT_STREQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), "disabled:");
  EXPECT_FALSE(launched_asking_for_the_bus(folder));

  ::setenv("PATH", path.c_str(), 1);
  if (address) ::setenv("DBUS_SESSION_BUS_ADDRESS", kept_address.c_str(), 1);
  else ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  if (runtime) ::setenv("XDG_RUNTIME_DIR", kept_runtime.c_str(), 1);
  else ::unsetenv("XDG_RUNTIME_DIR");
  if (display) ::setenv("DISPLAY", kept_display.c_str(), 1);
  else ::unsetenv("DISPLAY");
}

}  // namespace
}  // namespace dubdesk
