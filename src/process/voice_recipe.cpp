/*
 * Reads stored recipes of any form into one fixed Recipe and writes it back as JSON.
 * migrate_recipe picks the path by "v": older forms are first rewritten as a current-form object,
 * then read_current runs each parameter through recipe_value, which clamps, defaults and rounds.
 * Bad values are therefore replaced, not reported; project_recipe can still fail, on a read error.
 * The table kParams ties names, ranges and positions together for reading, writing and lookup.
 */
#include "process/voice_recipe.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <system_error>

#include "core/files.hpp"
#include "core/json/writer.hpp"
#include "core/utf8_text.hpp"

namespace dubdesk {

namespace {

struct Param {
  std::string_view name;
  double min;
  double max;
  double fallback;
};

// The position is the index into Recipe::params, and the first 19 rows are what a version-2 recipe
// may carry, so a new parameter belongs at the end, with kRecipeParams raised to match.
constexpr std::array<Param, kRecipeParams> kParams = {{
    {"gate", 0, 100, 30},    {"hpf", 40, 160, 80},
    {"depth", -4, 6, 0},     {"depthF", 80, 200, 120},
    {"mud", 0, 8, 2},        {"mudF", 200, 500, 300},
    {"box", 0, 6, 0},        {"boxF", 500, 1500, 800},
    {"presence", 0, 6, 1.5}, {"presenceF", 2000, 6000, 3500},
    {"air", 0, 6, 1},        {"airF", 8000, 16000, 12000},
    {"deess", 0, 100, 40},   {"deessF", 4500, 9000, 6500},
    {"comp", 0, 100, 35},    {"parallel", 0, 100, 0},
    {"warmth", 0, 100, 10},  {"pitch", -4, 4, 0},
    {"formant", -4, 4, 0},   {"click", 0, 100, 0},
    {"plosive", 0, 100, 0},  {"breath", 0, 20, 0},
    {"fit", 0, 8, 0},        {"ring", 0, 100, 0},
    {"ringHz", 10, 300, 70}, {"shift", -400, 400, 0},
    {"drive", 0, 30, 0},     {"bits", 4, 24, 24},
    {"bandLo", 0, 1500, 0},  {"bandHi", 1000, 20000, 20000},
    {"nasal", -6, 9, 0},     {"vib", 0, 100, 0},
    {"vibHz", 0.1, 10, 5},   {"chorus", 0, 100, 0},
    {"space", 0, 60, 0},     {"decay", 0.15, 4, 1.2},
    {"tone", 0, 100, 0},
}};

// The parameters that a version-2 recipe carries: gate to formant.
constexpr std::size_t kVersion2Params = 19;

// Same order as NoiseMode: reading casts the index to the enum and writing indexes by it.
constexpr std::array<std::string_view, 4> kModeTexts = {"room", "rnn", "both", "off"};

bool is_digit(char ch) { return ch >= '0' && ch <= '9'; }

// A decimal number as text: optional sign, digits with an optional fraction (a digit on
// at least one side of the point), an optional exponent; nothing else.
std::optional<double> decimal_text_value(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  // The sign is taken off here and applied at the end, since std::from_chars does not accept a
  // leading plus.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::size_t mantissa_start = i;
  std::size_t int_digits = 0;
  while (i < text.size() && is_digit(text[i])) ++i, ++int_digits;
  std::size_t frac_digits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) ++i, ++frac_digits;
  }
  // Refuses text without a digit, such as "." or "-", while "5." and ".5" pass.
  if (int_digits + frac_digits == 0) return std::nullopt;
  const std::size_t mantissa_end = i;
  long long exponent = 0;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exp_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exp_negative = text[i++] == '-';
    if (i == text.size() || !is_digit(text[i])) return std::nullopt;
    while (i < text.size() && is_digit(text[i])) {
      // Stops growing at six digits so that a long exponent cannot overflow; the remaining digits
      // are still consumed.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
      ++i;
    }
    if (exp_negative) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;

  const char* first = text.data() + mantissa_start;
  const char* last = text.data() + text.size();
  double value = 0;
  const auto [end, ec] = std::from_chars(first, last, value);
  if (ec == std::errc::result_out_of_range) {
    // Too large becomes infinite, too small zero: find the decimal exponent of the first
    // digit that is not zero.
    long long lead = 0;
    bool found = false;
    std::size_t position = 0;
    for (const char* p = first; p < text.data() + mantissa_end; ++p) {
      if (*p == '.') continue;
      if (*p != '0') {
        // "1e400" has lead 0, and 0 + 400 gives infinity; "0.001e-400" has lead -3, and -403 gives
        // zero.
        lead = position < int_digits ? static_cast<long long>(int_digits - 1 - position)
                                     : -static_cast<long long>(position - int_digits + 1);
        found = true;
        break;
      }
      ++position;
    }
    // The two ends differ for recipe_value: infinity is replaced by the default, zero is clamped
    // like any number.
    value = !found || lead + exponent < 0 ? 0.0 : std::numeric_limits<double>::infinity();
  } else if (ec != std::errc() || end != last) {
    return std::nullopt;
  }
  return negative ? -value : value;
}

double round3(double value) {
  const double rounded = std::floor(value * 1000 + 0.5) / 1000;
  return rounded == 0 ? 0.0 : rounded;  // no negative zero
}

// Reads the current form from an object, with `amount_default` for the noise amount.
Recipe read_current(const Json& object, double amount_default) {
  Recipe recipe;
  const auto member = [](const Json& value, const char* key) -> const Json* {
    if (!value.is_object()) return nullptr;
    const auto found = value.find(key);
    return found == value.end() ? nullptr : &*found;
  };
  const Json* noise = member(object, "noise");
  // Stays when the stored mode is missing, not text or unknown.
  recipe.mode = NoiseMode::Room;
  if (const Json* mode = noise ? member(*noise, "mode") : nullptr; mode && mode->is_string()) {
    for (std::size_t i = 0; i < kModeTexts.size(); ++i) {
      if (kModeTexts[i] == mode->get_ref<const std::string&>()) {
        recipe.mode = static_cast<NoiseMode>(i);
      }
    }
  }
  for (std::size_t i = 0; i < kRecipeParams; ++i) {
    const Param& param = kParams[i];
    recipe.params[i] = recipe_value(member(object, std::string(param.name).c_str()), param.min,
                                    param.max, param.fallback);
  }
  recipe.amount = recipe_value(noise ? member(*noise, "amount") : nullptr, 0, 100, amount_default);
  const Json* model = member(object, "model");
  recipe.model = model && *model == "bd" ? NoiseModel::Bd : NoiseModel::Sh;
  return recipe;
}

// The legacy form's parameters mapped onto the current ones.
Json from_legacy(const Json& stored) {
  // Clamps to the legacy ranges before anything is rescaled; read_current then clamps to the
  // current ones.
  const auto r = [&stored](const char* key, double lo, double hi, double fallback) {
    const auto found = stored.find(key);
    return recipe_value(found == stored.end() ? nullptr : &*found, lo, hi, fallback);
  };
  // An absent key becomes null, which read_current treats like a missing one.
  const auto copy = [&stored](const char* key) {
    const auto found = stored.find(key);
    return found == stored.end() ? Json() : *found;
  };
  const double pitch = r("pitch", -4, 4, 0);
  const double formant = r("formant", -4, 4, 0);
  Json mapped = Json::object();
  mapped["noise"] = copy("noise");
  mapped["model"] = copy("model");
  // Written out because a missing key would take the current default, which for the gate is 30.
  mapped["gate"] = 0;
  mapped["hpf"] = r("hpf", 40, 160, 80);
  mapped["depth"] = r("depth", 0, 6, 0);
  mapped["depthF"] = 140;
  mapped["mud"] = r("mud", 0, 6, 0);
  mapped["mudF"] = 280;
  mapped["box"] = 0;
  mapped["boxF"] = 800;
  mapped["presence"] = r("presence", 0, 6, 0);
  mapped["presenceF"] = 4000;
  mapped["air"] = r("air", 0, 5, 0);
  mapped["airF"] = 10000;
  // Rescales 0..1 to 0..100, so the fallback 0.3 becomes 30.
  mapped["deess"] = r("deess", 0, 1, 0.3) * 100;
  mapped["deessF"] = 6500;
  mapped["comp"] = r("comp", 0, 100, 40);
  mapped["parallel"] = 0;
  mapped["warmth"] = r("warmth", 0, 100, 0) * 0.4;
  mapped["pitch"] = pitch;
  // The inverse of the formula in append_pitch of the voice chain, whose r comes out as the legacy
  // formant: pitch 2 and formant 1 map to 1.65, and (1.65 - 1.3) / 0.35 = 1. Both places must use
  // the same 0.65.
  mapped["formant"] = formant + (pitch - formant) * 0.65;
  return mapped;
}

// Copies just the first 19 parameters, so a later one such as "tone" in a version-2 object is
// dropped and read as its default.
Json from_version2(const Json& stored) {
  Json kept = Json::object();
  for (std::size_t i = 0; i < kVersion2Params; ++i) {
    const std::string name(kParams[i].name);
    if (const auto found = stored.find(name); found != stored.end()) kept[name] = *found;
  }
  for (const char* key : {"noise", "model"}) {
    if (const auto found = stored.find(key); found != stored.end()) kept[key] = *found;
  }
  return kept;
}

}  // namespace

double recipe_value(const Json* value, double min, double max, double fallback) {
  std::optional<double> read;
  if (value != nullptr && value->is_number()) {
    read = value->get<double>();
  } else if (value != nullptr && value->is_string()) {
    read = decimal_text_value(trim_white_space(value->get_ref<const std::string&>()));
  }
  // A value out of range is clamped, an unreadable one takes the default: for "hpf", 500 gives 160
  // and "abc" gives 80.
  const double chosen = read && std::isfinite(*read) ? std::clamp(*read, min, max) : fallback;
  return round3(chosen);
}

Recipe migrate_recipe(const Json& stored) {
  if (!stored.is_object()) return read_current(Json::object(), 40);
  const auto version = stored.find("v");
  // A "v" holding the text "3" is not a number and, like a missing or different version, falls
  // through to the legacy form with its noise default of 50.
  if (version != stored.end() && version->is_number()) {
    const double v = version->get<double>();
    if (v == 3) return read_current(stored, 40);
    if (v == 2) return read_current(from_version2(stored), 40);
  }
  return read_current(from_legacy(stored), 50);
}

// Writes each parameter, defaults included, so a saved recipe keeps its values if the table's
// defaults change.
Json recipe_to_json(const Recipe& recipe) {
  Json noise = Json::object();
  noise["mode"] = kModeTexts[static_cast<std::size_t>(recipe.mode)];
  noise["amount"] = json_number(recipe.amount);
  Json object = Json::object();
  object["v"] = 3;
  object["noise"] = std::move(noise);
  object["model"] = recipe.model == NoiseModel::Bd ? "bd" : "sh";
  for (std::size_t i = 0; i < kRecipeParams; ++i) {
    object[std::string(kParams[i].name)] = json_number(recipe.params[i]);
  }
  return object;
}

// A misspelt name gives 0 with no error, which for many voice chain stages means off.
double recipe_param(const Recipe& recipe, std::string_view name) {
  for (std::size_t i = 0; i < kRecipeParams; ++i) {
    if (kParams[i].name == name) return recipe.params[i];
  }
  return 0;
}

std::string recipe_key(const Recipe& recipe) {
  auto text = json_text(recipe_to_json(recipe), JsonLayout::Compact);
  return text ? std::move(*text) : std::string();
}

// The role's chain replaces the session recipe whole: a parameter missing from it takes its
// default, not the session's value.
Recipe role_recipe(const Recipe& session_recipe, const Json& session, const Json& line) {
  const auto role = line.is_object() ? line.find("roleId") : line.end();
  if (role == line.end() || !role->is_string() || role->get_ref<const std::string&>().empty() ||
      !session.is_object()) {
    return session_recipe;
  }
  const auto chains = session.find("roleFx");
  if (chains == session.end() || !chains->is_object()) return session_recipe;
  const auto chain = chains->find(role->get_ref<const std::string&>());
  if (chain == chains->end() || !chain->is_object()) return session_recipe;
  return migrate_recipe(*chain);
}

Result<Recipe> project_recipe(const std::filesystem::path& project, const Json& fx) {
  // A given object wins without the session file being read.
  if (fx.is_object()) return migrate_recipe(fx);
  const auto session = read_json_file(project / "session.json");
  if (!session) return Unexpected(session.error());
  if (!*session || !(*session)->is_object()) return migrate_recipe(nullptr);
  const auto stored = (*session)->find("fx");
  return migrate_recipe(stored == (*session)->end() ? Json(nullptr) : *stored);
}

Json json_number(double value) {
  if (!std::isfinite(value)) return nullptr;
  // The limit keeps the cast well inside 64 bits; 80.0 is written as 80, while 1.5 stays a float.
  if (value == std::trunc(value) && std::abs(value) < 1e15) {
    return static_cast<std::int64_t>(value);
  }
  return value;
}

}  // namespace dubdesk
