/*
 * Gathers the installed, added and catalogue fonts into one JSON object. The installed fonts are
 * scanned once, and the system family comes from that same scan.
 */
#include "fonts/font_list.hpp"

#include "fonts/added_fonts.hpp"
#include "fonts/catalogue.hpp"
#include "fonts/installed_fonts.hpp"

namespace dubdesk {

Json font_list(const Store& store) {
  const InstalledFonts fonts = installed_families();
  Json installed = Json::array();
  for (const InstalledFamily& family : fonts.installed) {
    installed.push_back(installed_family_to_value(family));
  }
  Json added = Json::array();
  for (const AddedFont& font : list_added_fonts(store)) added.push_back(added_font_to_value(font));
  Json catalogue = Json::array();
  for (const Entry& row : font_catalogue()) {
    // Rows that are not downloaded are listed too; the second argument carries the downloaded
    // state.
    catalogue.push_back(catalogue_family_to_value(row, downloaded_family(store, row)));
  }
  Json list = Json::object();
  list["installed"] = std::move(installed);
  // Null when no preferred system family is installed.
  list["system"] = fonts.system ? installed_family_to_value(*fonts.system) : Json(nullptr);
  list["added"] = std::move(added);
  list["catalogue"] = std::move(catalogue);
  return list;
}

}  // namespace dubdesk
