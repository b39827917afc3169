// Voice chains of the session: migration of stored recipes into the current form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "process/voice_recipe.hpp"
#include "session/session_fixture.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {


TEST(SessionRecipe, MigratesEveryStoredForm) {
  struct Case {
    std::string stored;
    std::string param;
    double value;
  };
  // Anything that is not an object gives the current defaults, such as gate 30, while an object
  // whose v is not the number 2 or 3 is read as legacy, where gate is 0. The text "3" is therefore
  // legacy, but 3.0 counts as version 3. In the current form numbers may come as text with spaces
  // around them. Unreadable text, a boolean or an overflow such as 1e400 falls back to the
  // default, and an underflow such as 1e-400 becomes 0. Results are clamped and rounded to three
  // decimals: 1.23456 gives 1.235.
  const std::vector<Case> cases = {
      {"null", "gate", 30},
      {"[1,2]", "gate", 30},
      {"5", "presence", 1.5},
      // {} is of the legacy form.
      {"{}", "gate", 0},
      {"{}", "depthF", 140},
      {"{}", "deess", 30},
      {"{}", "comp", 40},
      {"{}", "warmth", 0},
      {R"({"pitch":2,"formant":0})", "pitch", 2},
      {R"({"pitch":2,"formant":0})", "formant", 1.3},
      {R"({"deess":0.5})", "deess", 50},
      {R"({"warmth":50})", "warmth", 20},
      {R"({"air":9})", "air", 5},
      {R"({"v":"3","gate":70})", "gate", 0},
      // Version 2 keeps gate to formant only.
      {R"({"v":2,"gate":45,"click":50,"tone":80})", "gate", 45},
      {R"({"v":2,"gate":45,"click":50,"tone":80})", "click", 0},
      {R"({"v":2,"gate":45,"click":50,"tone":80})", "tone", 0},
      // The current form.
      {R"({"v":3,"gate":150})", "gate", 100},
      {R"({"v":3.0,"gate":" 45 "})", "gate", 45},
      {R"({"v":3,"gate":true})", "gate", 30},
      {R"({"v":3,"gate":"4.5.1"})", "gate", 30},
      {R"({"v":3,"gate":"+.5e1"})", "gate", 5},
      {R"({"v":3,"gate":"1e400"})", "gate", 30},
      {R"({"v":3,"gate":"1e-400"})", "gate", 0},
      {R"({"v":3,"pitch":1.23456})", "pitch", 1.235},
      {R"({"v":3,"pitch":-0.0001})", "pitch", 0},
      {R"({"v":3,"decay":0.1})", "decay", 0.15},
      {R"({"v":3,"gate":"5."})", "gate", 5},
      {R"({"v":3,"gate":"."})", "gate", 30},
  };
  for (const auto& c : cases) {
    const Recipe recipe = migrate_recipe(parse(c.stored));
    EXPECT_EQ(recipe_param(recipe, c.param), c.value) << c.stored << " " << c.param;
  }
  // Names are matched exactly. An unknown name gives 0, whereas "gate" would give 30 here.
  EXPECT_EQ(recipe_param(migrate_recipe(nullptr), "Gate"), 0);
  EXPECT_EQ(recipe_param(migrate_recipe(nullptr), "nothing"), 0);
}

// The web application reads stored settings by the same cases.
TEST(SessionRecipe, AgreesWithTheSharedCases) {
  // The path is built from __FILE__, going up from tests/process to tests, so the source tree must
  // still be where it was compiled.
  std::ifstream in(std::filesystem::path(__FILE__).parent_path().parent_path() / "fixtures" /
                   "recipe_cases.json");
  ASSERT_TRUE(in) << "recipe_cases.json";
  const Json cases = Json::parse(in).at("cases");
  // An empty list would let the loop pass without checking anything.
  ASSERT_FALSE(cases.empty());
  for (const auto& c : cases) {
    const Json written = recipe_to_json(migrate_recipe(c.at("stored")));
    // Just the keys that a case lists under expect are compared. A listed key that the written
    // recipe lacks makes at() throw.
    for (const auto& [key, value] : c.at("expect").items()) {
      EXPECT_EQ(written.at(key), value) << c.at("name").get<std::string>() << ": " << key;
    }
  }
}

TEST(SessionRecipe, NoiseChoices) {
  struct Case {
    std::string stored;
    NoiseMode mode;
    NoiseModel model;
    double amount;
  };
  // Mode and model must match exactly, so "Both" and "BD" fall back to Room and Sh one by one,
  // without spoiling the rest of the recipe. The amount may be text and is clamped, so 170 becomes
  // 100. The legacy form starts at 50 where the default is 40, and it still honours noise and
  // model if they are present.
  const std::vector<Case> cases = {
      {"null", NoiseMode::Room, NoiseModel::Sh, 40},
      {"{}", NoiseMode::Room, NoiseModel::Sh, 50},
      {R"({"v":3,"noise":{"mode":"both","amount":"70"},"model":"bd"})", NoiseMode::Both,
       NoiseModel::Bd, 70},
      {R"({"v":3,"noise":{"mode":"Both","amount":170},"model":"BD"})", NoiseMode::Room,
       NoiseModel::Sh, 100},
      {R"({"noise":{"mode":"off"},"model":"bd"})", NoiseMode::Off, NoiseModel::Bd, 50},
  };
  for (const auto& c : cases) {
    const Recipe recipe = migrate_recipe(parse(c.stored));
    EXPECT_EQ(recipe.mode, c.mode) << c.stored;
    EXPECT_EQ(recipe.model, c.model) << c.stored;
    EXPECT_EQ(recipe.amount, c.amount) << c.stored;
  }
}

TEST(SessionRecipe, CurrentFormText) {
  // The key is compared as text, so the order of the members and the way numbers are written are
  // part of it. Changing a default or adding a parameter changes the key too.
  EXPECT_EQ(recipe_key(migrate_recipe(nullptr)),
            R"({"v":3,"noise":{"mode":"room","amount":40},"model":"sh","gate":30,"hpf":80,)"
            R"("depth":0,"depthF":120,"mud":2,"mudF":300,"box":0,"boxF":800,"presence":1.5,)"
            R"("presenceF":3500,"air":1,"airF":12000,"deess":40,"deessF":6500,"comp":35,)"
            R"("parallel":0,"warmth":10,"pitch":0,"formant":0,"click":0,"plosive":0,)"
            R"("breath":0,"fit":0,"ring":0,"ringHz":70,"shift":0,"drive":0,"bits":24,)"
            R"("bandLo":0,"bandHi":20000,"nasal":0,"vib":0,"vibHz":5,"chorus":0,"space":0,)"
            R"("decay":1.2,"tone":0})");
  // The written form reads back to the same recipe.
  const Recipe recipe = migrate_recipe(parse(R"({"pitch":3,"formant":-1,"deess":0.25})"));
  // The input is legacy and the written form carries v 3, so a second migration must not apply the
  // legacy conversions again, such as deess 0.25 to 25.
  EXPECT_EQ(migrate_recipe(recipe_to_json(recipe)), recipe);
}

TEST(SessionRecipe, ProjectRecipeFromTheArgumentOrTheSession) {
  session_test::TempDir dir;
  // With no session.json at all, the result is the default recipe and not an error.
  EXPECT_EQ(project_recipe(dir.path(), nullptr).value(), migrate_recipe(nullptr));
  session_test::write_text(dir / "session.json", R"({"fx":{"v":3,"gate":12}})");
  EXPECT_EQ(recipe_param(project_recipe(dir.path(), nullptr).value(), "gate"), 12);
  // A recipe object in the argument wins over the one in the session, which still says 12.
  EXPECT_EQ(recipe_param(project_recipe(dir.path(), parse(R"({"v":3,"gate":7})")).value(), "gate"), 7);
  session_test::write_text(dir / "session.json", R"({"other":1})");
  EXPECT_EQ(project_recipe(dir.path(), "text").value(), migrate_recipe(nullptr));
  session_test::write_text(dir / "session.json", "{not json");
  const auto broken = project_recipe(dir.path(), nullptr);
  // A session that cannot be parsed is reported and not replaced by defaults. The assertion has to
  // stop the test here, because error() may only be read when there is no value.
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().code, ErrorCode::FileCorrupt);
}

TEST(SessionRecipe, RoleRecipeOfALine) {
  // R2 holds an array in place of a recipe object, and R3 from the table below is not listed at
  // all.
  const Json session = parse(R"({"roleFx":{"R1":{"v":3,"gate":70},"R2":[1]}})");
  // The base has gate 30, so 70 in the table can come from nowhere but the role R1. Every other
  // line, with an unusable, unknown, empty or absent role, ends up at 30.
  const Recipe base = migrate_recipe(nullptr);
  struct Case {
    std::string line;
    double gate;
  };
  const std::vector<Case> cases = {
      {R"({"roleId":"R1"})", 70},
      {R"({"roleId":"R2"})", 30},
      {R"({"roleId":"R3"})", 30},
      {R"({"roleId":""})", 30},
      {R"({})", 30},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(recipe_param(role_recipe(base, session, parse(c.line)), "gate"), c.gate) << c.line;
  }
}

}  // namespace
}  // namespace dubdesk
