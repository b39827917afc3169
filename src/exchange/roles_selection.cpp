/*
 * Cuts a script down to the requested roles and their live lines, and gathers the manifest entries
 * for both. The request is checked before the lines are looked at, and one bad id fails the whole
 * selection. A script that is no object, or whose "roles" is no array, counts as having no roles.
 * Members other than "roles" and "lines" are carried over unchanged.
 */
#include "exchange/roles_selection.hpp"

#include <set>

#include "core/utf8_text.hpp"
#include "takes/text_key.hpp"

namespace dubdesk {
namespace {

constexpr std::size_t kMaxRoles = 64;

const Json* array_member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found != object.end() && found->is_array() ? &*found : nullptr;
}

// Expects an object, which has_text_id has established for the role it is called on. A missing,
// non-text or blank value gives none, so a nameless role falls back to its id.
std::optional<std::string> trimmed_text(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  std::string text(trim_white_space(found->get_ref<const std::string&>()));
  if (text.empty()) return std::nullopt;
  return text;
}

bool has_text_id(const Json& element, const std::string& id) {
  if (!element.is_object()) return false;
  const auto found = element.find("id");
  return found != element.end() && found->is_string() && *found == id;
}

bool is_live(const Json& line) {
  const auto cut = line.find("cut");
  return cut == line.end() || cut->is_null();
}

}  // namespace

Result<RolesSelection> select_roles(const Json& script, const std::vector<std::string>& ids) {
  const Json none = Json::array();
  const Json* roles = array_member(script, "roles");
  if (roles == nullptr) roles = &none;
  if (ids.empty() || ids.size() > kMaxRoles) return Unexpected(error_new(ErrorCode::ExchangeNoRoles));
  const std::set<std::string> chosen(ids.begin(), ids.end());
  // The set drops repeats, so a smaller size means an id was given twice: "a", "a" leaves 1
  // against 2.
  if (chosen.size() != ids.size()) return Unexpected(error_new(ErrorCode::ExchangeNoRoles));

  RolesSelection selection;
  for (const std::string& id : ids) {
    const Json* role = nullptr;
    for (const Json& element : *roles) {
      if (has_text_id(element, id)) {
        role = &element;
        break;
      }
    }
    if (role == nullptr) return Unexpected(error_new(ErrorCode::ExchangeNoRoles));
    selection.roles.push_back(
        {id, trimmed_text(*role, "name").value_or(id), trimmed_text(*role, "actor"), false});
  }

  Json lines = Json::array();
  if (const Json* all = array_member(script, "lines")) {
    for (const Json& line : *all) {
      if (!line.is_object() || !is_live(line)) continue;
      const auto role = line.find("roleId");
      if (role == line.end() || !role->is_string() ||
          !chosen.contains(role->get_ref<const std::string&>())) {
        continue;
      }
      // A line without a text id is kept with an empty one. Manifest entry and script copy are
      // added in the same pass, so both lists have equal length and order.
      const auto id = line.find("id");
      selection.lines.push_back({id != line.end() && id->is_string() ? id->get<std::string>() : "",
                                 role->get<std::string>(), text_key(line, Variant::Full),
                                 std::nullopt, std::nullopt});
      lines.push_back(line);
    }
  }
  if (selection.lines.empty()) return Unexpected(error_new(ErrorCode::ExchangeNoLines));

  Json kept_roles = Json::array();
  for (const Json& element : *roles) {
    if (!element.is_object()) continue;
    const auto id = element.find("id");
    if (id != element.end() && id->is_string() && chosen.contains(id->get_ref<const std::string&>())) {
      kept_roles.push_back(element);
    }
  }
  // At least one line was found, so the script is known to be an object and its members can be
  // replaced by key.
  selection.script = script;
  selection.script["lines"] = std::move(lines);
  selection.script["roles"] = std::move(kept_roles);
  return selection;
}

}  // namespace dubdesk
