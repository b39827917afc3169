/*
 * Turns the font files that fontconfig lists into sorted families with a regular and perhaps a
 * bold upright face. installed_font_faces finds the files, load_font_database keeps a short record
 * of each face, and installed_families_of groups the records by cleaned name. installed_family
 * then picks the faces and opens their files a second time to measure them, so names and metrics
 * are read in full only for the picked ones. A face that cannot be read is dropped at the step
 * where that shows.
 */
#include "fonts/installed_fonts.hpp"

#include <algorithm>
#include <array>
#include <map>
#include <string_view>
#include <tuple>

#include <fontconfig/fontconfig.h>

#include "core/utf8_text.hpp"
#include "fonts/font_name.hpp"

namespace dubdesk {
namespace {

bool is_scanned_font_file(const std::filesystem::path& file) {
  const std::string extension = file.extension().string();
  static constexpr std::array<std::string_view, 8> kExtensions = {
      ".ttf", ".ttc", ".otf", ".otc", ".TTF", ".TTC", ".OTF", ".OTC"};
  // The match is exact, so a mixed-case ending such as ".Ttf" is refused.
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

// The regular or bold face's names and metrics, read again from its file.
struct MeasuredFace {
  InstalledFace face;
  double cap = 0.7;
  bool variable = false;
};

// A face needs at least one usable name, full or PostScript, to count. The file is opened anew
// here, so this can fail for a face that the database recorded earlier.
std::optional<MeasuredFace> measure_face(const DatabaseFace& record) {
  auto face = open_face_file(record.where.file, record.where.index);
  if (!face) return std::nullopt;
  MeasuredFace measured;
  measured.face.weight = record.weight;
  // Name id 4 is the full font name. A name that breaks the font-name rule becomes empty, which
  // alone does not rule the face out.
  measured.face.full = clean_font_name(face_name(*face, 4)).value_or("");
  measured.face.postscript = clean_font_name(record.postscript).value_or("");
  if (measured.face.full.empty() && measured.face.postscript.empty()) return std::nullopt;
  measured.cap = cap_ratio(*face);
  measured.variable = has_weight_axis(*face);
  return measured;
}

std::optional<InstalledFamily> installed_family(const std::string& name,
                                                const std::vector<const DatabaseFace*>& group) {
  // The two vectors grow together, so an index that pick_face finds in weights also fits upright.
  std::vector<const DatabaseFace*> upright;
  std::vector<std::uint16_t> weights;
  for (const DatabaseFace* face : group) {
    if (face->style != FaceStyle::Normal) continue;
    upright.push_back(face);
    weights.push_back(face->weight);
  }
  // A family without an upright face from 300 to 500 is left out entirely. With weights 300, 500
  // and 700 the result is 300, because 500 is just as far from 400 and a tie keeps the earlier
  // face.
  const std::optional<std::size_t> regular_at = pick_face(weights, 400, 300, 500);
  if (!regular_at) return std::nullopt;
  const DatabaseFace& regular_record = *upright[*regular_at];
  std::optional<MeasuredFace> regular = measure_face(regular_record);
  if (!regular) return std::nullopt;
  InstalledFamily family;
  family.name = name;
  family.mono = regular_record.mono;
  family.cap = regular->cap;
  family.variable = regular->variable;
  family.regular = regular->face;
  // Of 400, 700 and 800 the bold face is 700, which is 100 away from 600 against 200. When it
  // cannot be measured, the family stays and merely has no bold.
  if (const auto bold_at = pick_face(weights, 600, 550, 800); bold_at && *bold_at != *regular_at) {
    if (auto bold = measure_face(*upright[*bold_at])) family.bold = bold->face;
  }
  return family;
}

Json installed_face_to_value(const InstalledFace& face) {
  Json value = Json::object();
  value["weight"] = face.weight;
  value["full"] = face.full;
  value["postscript"] = face.postscript;
  return value;
}

}  // namespace

std::vector<FontFileFace> installed_font_faces() {
  std::vector<FontFileFace> faces;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return faces;
  // An empty pattern matches every font, and the object set limits the answer to the file and the
  // index. The null pointer ends the variable argument list.
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_INDEX, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  for (int i = 0; set != nullptr && i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    int index = 0;
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
    if (FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index) != FcResultMatch) index = 0;
    // The upper bits number a variable font's named instances, which are not faces of their own.
    if ((index >> 16) != 0) continue;
    // The string belongs to the font set, so the path takes its own copy before the set is
    // destroyed.
    std::filesystem::path path(reinterpret_cast<const char*>(file));
    if (is_scanned_font_file(path)) faces.push_back({std::move(path), index});
  }
  if (set != nullptr) FcFontSetDestroy(set);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  FcConfigDestroy(config);
  // load_font_database keeps this order, and pick_face settles ties by it, so the choice of faces
  // does not depend on the order in which fontconfig lists them.
  std::sort(faces.begin(), faces.end(), [](const FontFileFace& a, const FontFileFace& b) {
    return std::tie(a.file, a.index) < std::tie(b.file, b.index);
  });
  return faces;
}

std::vector<DatabaseFace> load_font_database(const std::vector<FontFileFace>& faces) {
  std::vector<DatabaseFace> database;
  for (const FontFileFace& where : faces) {
    auto face = open_face_file(where.file, where.index);
    if (!face) continue;
    database.push_back({where, database_family_name(*face), postscript_name(*face),
                        face_style(*face), weight_class(*face), is_fixed_pitch(*face)});
  }
  return database;
}

std::optional<std::size_t> pick_face(const std::vector<std::uint16_t>& weights,
                                     std::uint16_t target, std::uint16_t low,
                                     std::uint16_t high) {
  std::optional<std::size_t> picked;
  // The larger number stands on the left in both branches, so the distance is never negative.
  const auto distance = [target](std::uint16_t weight) {
    return weight > target ? weight - target : target - weight;
  };
  for (std::size_t i = 0; i < weights.size(); ++i) {
    if (weights[i] < low || weights[i] > high) continue;
    // The strict comparison lets the earlier of two equally distant weights stay.
    if (!picked || distance(weights[i]) < distance(weights[*picked])) picked = i;
  }
  return picked;
}

InstalledFonts installed_families_of(const std::vector<DatabaseFace>& database) {
  // std::map orders the groups by the bytes of their names.
  std::map<std::string, std::vector<const DatabaseFace*>> groups;
  // The groups point into the database, which must stay unchanged until this function ends. The
  // families returned hold copies and no longer need it.
  for (const DatabaseFace& face : database) {
    if (face.family.empty()) continue;
    // Grouping by the cleaned name joins faces whose family names differ only in outer white
    // space. A cleaned name is never empty, so front() has a character to read.
    std::optional<std::string> name = clean_font_name(face.family);
    if (!name || name->front() == '.') continue;
    groups[*name].push_back(&face);
  }
  InstalledFonts fonts;
  for (const auto& [name, group] : groups) {
    if (auto family = installed_family(name, group)) fonts.installed.push_back(std::move(*family));
  }
  // Names that are equal in lower case keep the map's byte order, so "ABC" stays before "abc".
  std::stable_sort(fonts.installed.begin(), fonts.installed.end(),
                   [](const InstalledFamily& a, const InstalledFamily& b) {
                     return unicode_lower(a.name) < unicode_lower(b.name);
                   });
  static constexpr std::array<std::string_view, 8> kSystemFamilies = {
      "Segoe UI Variable Text", "Segoe UI", "SF Pro Text", "SF Pro",
      "Cantarell",              "Ubuntu",   "Noto Sans",   "DejaVu Sans"};
  // The array is in order of preference: the first name that is installed wins, compared with
  // exact case.
  for (std::string_view preferred : kSystemFamilies) {
    auto found = std::find_if(fonts.installed.begin(), fonts.installed.end(),
                              [preferred](const InstalledFamily& f) { return f.name == preferred; });
    if (found != fonts.installed.end()) {
      // This is a copy; the family also stays in the installed list.
      fonts.system = *found;
      break;
    }
  }
  return fonts;
}

InstalledFonts installed_families() {
  // The temporary database lives until the whole expression ends, which covers the pointers that
  // the grouping keeps into it.
  return installed_families_of(load_font_database(installed_font_faces()));
}

Json installed_family_to_value(const InstalledFamily& family) {
  Json value = Json::object();
  value["name"] = family.name;
  value["mono"] = family.mono;
  value["cap"] = family.cap;
  value["variable"] = family.variable;
  value["regular"] = installed_face_to_value(family.regular);
  value["bold"] = family.bold ? installed_face_to_value(*family.bold) : Json(nullptr);
  return value;
}

}  // namespace dubdesk
