#pragma once
// The voice-processing recipe: the noise reduction choice and 37 named parameters. Stored
// recipes of any version are read through one migration into the current form (3).
#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

enum class NoiseMode { Room, Rnn, Both, Off };
enum class NoiseModel { Sh, Bd };

inline constexpr std::size_t kRecipeParams = 37;

struct Recipe {
  NoiseMode mode = NoiseMode::Room;
  NoiseModel model = NoiseModel::Sh;
  double amount = 40;
  std::array<double, kRecipeParams> params{};  // in the order of the parameter table
  bool operator==(const Recipe&) const = default;
};

// One parameter read from a stored value: a number, or a text holding a decimal number;
// clamped into min..max, else the default; rounded to three decimals.
double recipe_value(const Json* value, double min, double max, double fallback);

// The current recipe of a stored value of any version (absent: pass null). Never fails.
Recipe migrate_recipe(const Json& stored);

// The version-3 object: "v", "noise" {"mode", "amount"}, "model", then the parameters.
Json recipe_to_json(const Recipe& recipe);

// The parameter of that exact name; 0 for a name not in the table.
double recipe_param(const Recipe& recipe, std::string_view name);

// The compact JSON text of recipe_to_json; empty when it cannot be written.
std::string recipe_key(const Recipe& recipe);

// The recipe of a script line: its role's own chain ("roleFx" of the session under the
// line's "roleId") when there is one, else the session recipe.
Recipe role_recipe(const Recipe& session_recipe, const Json& session, const Json& line);

// The recipe of a processing run or preview: the given fx when it is an object, else the
// "fx" of the project's session.json (the default recipe when the file or key is missing;
// the read error when the file cannot be read).
Result<Recipe> project_recipe(const std::filesystem::path& project, const Json& fx);

// A whole number below 10^15 in magnitude as a JSON integer, other finite numbers as
// floats, anything else null.
Json json_number(double value);

}  // namespace dubdesk
