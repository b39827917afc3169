#pragma once
// What the demo project says of itself: its title, the script of its nine lines in two
// roles, and the credit line of its film and soundtrack. The words are the clip's own
// English dialogue in the windows where it is spoken.
#include <cstdint>
#include <string_view>

#include "core/json/json.hpp"

namespace dubdesk {

inline constexpr std::string_view kDemoTitle = "Tears of Steel";
// The clip's length in frames at the script's 24 frames per second (27 seconds).
inline constexpr std::uint64_t kDemoFrames = 648;

// One line naming the film with its licence mark, its producer and web site, and the
// soundtrack's composer and web site.
extern const std::string_view kDemoCredit;

// script.json: "title", "fps", "roles" ({"id", "name"}) and "lines" ({"id", "text", "source",
// "window", "roleId"}), members in that order.
Json demo_script();

}  // namespace dubdesk
