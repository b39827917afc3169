// user_presets and save_user_presets through the command table, on a studio's library folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/files.hpp"
#include "process/voice_recipe.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// Builds one record with exactly the members name, kind and fx. When fx is left out it is {},
// which migrate_recipe reads as the legacy form and not as the defaults.
Json preset(std::string name, std::string kind, Json fx = Json::object()) {
  return Json{{"name", std::move(name)}, {"kind", std::move(kind)}, {"fx", std::move(fx)}};
}

// The member order matters: temp is declared before studio because the constructor builds the
// studio from temp.path(). Destruction runs in reverse, so the harness and the studio reference go
// before the folder.
struct UserPresets : ::testing::Test {
  UserPresets() : studio(testing::folder_studio(temp.path())) {
    // Only the folder is made, so each test starts without presets.json.
    fs::create_directories(temp / "library");
    harness.state().manage(studio);
  }
  fs::path file() const { return temp / "library" / "presets.json"; }
  Json save(const Json& list) {
    return testing::reply_json(harness.invoke("save_user_presets", Json{{"list", list}}));
  }
  Json read() { return testing::reply_json(harness.invoke("user_presets")); }

  testing::TempFolder temp;
  std::shared_ptr<Studio> studio;
  testing::InvokeHarness harness;
};

TEST_F(UserPresets, NoFileIsTheEmptyListAndAnEmptySaveWritesOne) {
  EXPECT_EQ(read(), (Json{{"ok", Json::array()}}));
  EXPECT_EQ(save(Json::array()), (Json{{"ok", Json::array()}}));
  EXPECT_EQ(read_existing_file(file()).value(), "[]\n");
}

TEST_F(UserPresets, SavingTrimsNamesAndWritesCurrentRecipes) {
  const Json normal = recipe_to_json(migrate_recipe(Json(5)));
  // All three are kept although the first two share a trimmed name and the third differs from the
  // first only in case. A duplicate needs the same kind and the same spelling.
  const Json answer = save(Json::array({preset("  Narrator ", "voice", Json(5)),
                                        preset("Narrator", "character", Json::object()),
                                        preset("narrator", "voice", Json::object())}));
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  const Json& list = answer["ok"];
  ASSERT_EQ(list.size(), 3U);
  EXPECT_EQ(list[0], preset("Narrator", "voice", normal));
  EXPECT_EQ(list[0]["fx"]["v"], 3);
  // The fx {} goes through the legacy migration before it is written, so it is not stored as {}.
  EXPECT_EQ(list[1]["fx"], recipe_to_json(migrate_recipe(Json::object())));
  EXPECT_EQ(read(), (Json{{"ok", list}}));
  EXPECT_EQ(read_existing_file(file()).value(), list.dump(2) + "\n");
}

TEST_F(UserPresets, SavingRefusesOverTheLimits) {
  // Each é takes two bytes, so this name has 60 characters in 120 bytes and shows that the limit
  // counts characters.
  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "\xc3\xa9";  // é
  Json full = Json::array();
  for (int i = 0; i < 200; ++i) full.push_back(preset("p" + std::to_string(i), "voice"));
  ASSERT_TRUE(save(full).contains("ok"));
  Json too_many = full;
  // The 201st record also has an empty name, which alone would give preset.nameLength. The answer
  // preset.tooMany shows that the count is checked first.
  too_many.push_back(preset("", "voice"));
  EXPECT_EQ(save(too_many)["err"], (Json{{"code", "preset.tooMany"}, {"params", {{"max", 200}}}}));
  EXPECT_TRUE(save(Json::array({preset(sixty, "voice")})).contains("ok"));
  const Json name_length = {{"code", "preset.nameLength"}, {"params", {{"max", 60}}}};
  EXPECT_EQ(save(Json::array({preset(sixty + "a", "voice")}))["err"], name_length);
  EXPECT_EQ(save(Json::array({preset(" \t ", "voice")}))["err"], name_length);
  // Names are compared after trimming, and the error carries the trimmed name.
  EXPECT_EQ(save(Json::array({preset("A", "character"), preset(" A ", "character")}))["err"],
            (Json{{"code", "preset.duplicate"}, {"params", {{"name", "A"}}}}));
  // A refused save leaves the last written list.
  EXPECT_EQ(read()["ok"][0]["name"], sixty);
}

TEST_F(UserPresets, RecordsAreDecodedStrictly) {
  // In order: no array around the record, fx left out, an unknown member, a repeated key, a kind
  // in the wrong case, and a second value after the list. One bad record makes the whole file
  // corrupt.
  for (const char* text : {R"({"name":"a","kind":"voice","fx":{}})",
                           R"([{"name":"a","kind":"voice"}])",
                           R"([{"name":"a","kind":"voice","fx":{},"x":1}])",
                           R"([{"name":"a","kind":"voice","kind":"voice","fx":{}}])",
                           R"([{"name":"a","kind":"Voice","fx":{}}])", R"([] [])"}) {
    temp.write(file(), text);
    EXPECT_EQ(read()["err"]["code"], "file.corrupt") << text;
    EXPECT_EQ(read()["err"]["params"]["file"], "presets.json") << text;
  }
  // Read back as stored: the recipe is not brought up to date.
  temp.write(file(), R"( [{"name":" a ","kind":"character","fx":[1]}] )");
  EXPECT_EQ(read(), (Json{{"ok", Json::array({preset(" a ", "character", Json::array({1}))})}}));
  const Json refused = save(Json::array({Json{{"name", "a"}, {"kind", "voice"}}}));
  EXPECT_TRUE(refused.contains("err")) << refused.dump();
}

}  // namespace
}  // namespace dubdesk
