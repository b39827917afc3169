#pragma once
#include <string>

namespace dubdesk {

// A random version-4 UUID from the system's random source: 36 lower-case characters.
std::string new_uuid_text();

}  // namespace dubdesk
