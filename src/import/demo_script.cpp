/*
 * Holds the demo's dialogue as a table timed in seconds and turns it into a script document.
 * demo_script writes the roles, then numbers the lines in table order and converts their times to
 * frames at 24 fps. Ids are built from positions and role numbers, so table and role list must
 * agree.
 */
#include "import/demo_script.hpp"

#include <array>
#include <cmath>
#include <string>

namespace dubdesk {
namespace {

constexpr double kFps = 24;

struct DemoLine {
  double start;  // seconds into the clip
  double end;
  int role;  // 1 Celia, 2 Thom
  std::string_view text;
};

// In time order; neighbours may touch, as at 7.0. The last end, 25.0, is frame 600, within the 648
// of kDemoFrames.
constexpr std::array<DemoLine, 9> kLines = {{
    {3.0, 4.5, 1, "You're a jerk, Thom."},
    {5.0, 7.0, 2, "Look, Celia, we have to follow our passions;"},
    {7.0, 10.5, 2, "you have your robotics, and I just want to be awesome in space."},
    {10.8, 14.0, 1, "Why don't you just admit that you're freaked out by my robot hand?"},
    {14.5, 16.0, 2, "I'm not freaked out by... it's..."},
    {17.0, 18.0, 2, "...alright! Fine!"},
    {18.0, 21.0, 2, "I'm freaked out! I have nightmares that I'm being chased..."},
    {21.0, 22.0, 2, "...by these giant robotic claws of death..."},
    {22.2, 25.0, 1, "Whatever, Thom. We're done."},
}};

// Rounds to the nearest frame: 10.8 × 24 = 259.2 gives 259, and 22.2 × 24 = 532.8 gives 533.
std::int64_t frame_at(double seconds) { return std::llround(seconds * kFps); }

}  // namespace

const std::string_view kDemoCredit =
    "Tears of Steel (CC) Blender Foundation | mango.blender.org; soundtrack by Joram Letwory | "
    "joramletwory.com";

Json demo_script() {
  Json roles = Json::array();
  roles.push_back(Json{{"id", "R1"}, {"name", "Celia"}});
  roles.push_back(Json{{"id", "R2"}, {"name", "Thom"}});
  Json lines = Json::array();
  for (std::size_t i = 0; i < kLines.size(); ++i) {
    const DemoLine& line = kLines[i];
    Json entry = Json::object();
    entry["id"] = "L" + std::to_string(i + 1);
    entry["text"] = line.text;
    entry["source"] = line.text;
    entry["window"] = Json::array({frame_at(line.start), frame_at(line.end)});
    entry["roleId"] = "R" + std::to_string(line.role);
    lines.push_back(std::move(entry));
  }
  Json script = Json::object();
  script["title"] = kDemoTitle;
  // Stored as the whole number 24, not as a floating-point value.
  script["fps"] = static_cast<std::int64_t>(kFps);
  script["roles"] = std::move(roles);
  script["lines"] = std::move(lines);
  return script;
}

}  // namespace dubdesk
