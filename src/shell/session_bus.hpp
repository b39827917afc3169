#pragma once
// The session bus the window's toolkit looks for. Without an address GLib tries the bus in
// the user's runtime folder and else starts a bus of its own through dbus-launch: the first
// web view asks for one (the toolkit's file transfer portal) before the page begins to load,
// and a failing launch held the start-up for about 120 ms, in each web process too, for a
// bus that nothing in the studio uses.
#include <optional>
#include <string>

namespace dubdesk {

// The address to give the process when it has none and no bus lies in the runtime folder:
// one that GLib refuses at once, without launching anything. None when there is a bus.
std::optional<std::string> bus_address_to_set(const char* address, const char* runtime_folder);

// Gives the process that address. Before the first thread starts: the environment is not
// safe to change beside others.
void skip_bus_launch();

}  // namespace dubdesk
