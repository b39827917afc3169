#pragma once
// The installed system fonts, grouped into families with a regular and a bold upright face.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/json/json.hpp"
#include "fonts/parsed_face.hpp"

namespace dubdesk {

struct InstalledFace {
  std::uint16_t weight = 400;
  std::string full;
  std::string postscript;
};

struct InstalledFamily {
  std::string name;
  bool mono = false;
  double cap = 0.7;
  bool variable = false;
  InstalledFace regular;
  std::optional<InstalledFace> bold;
};

struct InstalledFonts {
  std::vector<InstalledFamily> installed;
  std::optional<InstalledFamily> system;  // the family that stands for the "system" choice
};

// Where a face's data lies.
struct FontFileFace {
  std::filesystem::path file;
  long index = 0;
};

// What the font database records of one face.
struct DatabaseFace {
  FontFileFace where;
  std::string family;
  std::string postscript;
  FaceStyle style = FaceStyle::Normal;
  std::uint16_t weight = 400;
  bool mono = false;
};

// Every face of the font files that fontconfig knows (".ttf", ".ttc", ".otf", ".otc", in all
// lower or all upper case), ordered by file and face index. A fresh configuration is loaded
// on each call, so fonts installed meanwhile are seen.
std::vector<FontFileFace> installed_font_faces();

// The database records of the faces, in the given order; faces that do not parse are left out.
std::vector<DatabaseFace> load_font_database(const std::vector<FontFileFace>& faces);

// The first face whose weight lies in low..high, replaced by a later one in range only when
// that one is strictly closer to the target; none when no weight is in range.
std::optional<std::size_t> pick_face(const std::vector<std::uint16_t>& weights,
                                     std::uint16_t target, std::uint16_t low,
                                     std::uint16_t high);

// The families of the database's faces, sorted by lower-cased name, and the system family.
InstalledFonts installed_families_of(const std::vector<DatabaseFace>& database);
// The same for the fonts installed on this computer. Never fails: what cannot be read is
// left out.
InstalledFonts installed_families();

Json installed_family_to_value(const InstalledFamily& family);

}  // namespace dubdesk
