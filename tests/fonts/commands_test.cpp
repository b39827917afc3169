// The font commands as the shell calls them: the font list, an added font handed over as raw
// bytes, removal, and the catalogue's file and forget commands.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/commands.hpp"
#include "fonts/store.hpp"
#include "support/invoke_harness.hpp"
#include "support/temp_folder.hpp"
#include "support/test_fonts.hpp"

namespace dubdesk {
namespace {

using ::dubdesk::testing::InvokeHarness;
using ::dubdesk::testing::named_test_font;
using ::dubdesk::testing::reply_json;
using ::dubdesk::testing::TempFolder;
using ::dubdesk::testing::test_font_bytes;

// Runs the font commands by name through the invoke harness, the way the shell reaches them, and
// checks the replies instead of the C++ results. One font goes through its whole life: picked,
// listed, handed over, removed and then gone from the list. The steps depend on each other: the id
// returned by adding is used in the later calls.
TEST(FontCommands, AddListHandOverAndRemoveAFont) {
  const std::set<std::string_view> unbuilt(unbuilt_command_names().begin(),
                                           unbuilt_command_names().end());
  for (const char* name : {"fonts", "add_font", "font_file", "remove_font", "download_font",
                           "catalogue_file", "forget_font"}) {
    EXPECT_EQ(unbuilt.count(name), 0u) << name;
  }
  TempFolder temp;
  InvokeHarness harness;
  // The commands take their store from the shared state, so it has to be there before the first
  // call and must point into the temporary folder.
  harness.state().manage(std::make_shared<Store>(temp / "fonts"));
  const std::string bytes = test_font_bytes(named_test_font("Shell Font"));
  temp.write(temp / "Shell Font.otf", bytes);
  harness.dialogs.answer(temp / "Shell Font.otf");
  const Json added = reply_json(harness.invoke("add_font", {{"title", "Font file"}}));
  ASSERT_TRUE(added.contains("ok")) << added.dump();
  const std::string id = added["ok"]["id"].get<std::string>();
  EXPECT_EQ(added["ok"]["name"], "Shell Font");

  const Json list = reply_json(harness.invoke("fonts"));
  ASSERT_TRUE(list.contains("ok")) << list.dump();
  // Collected as a list because the order counts: it is not alphabetical, so the reply has to keep
  // the order in which the keys were set.
  std::vector<std::string> keys;
  for (const auto& [key, value] : list["ok"].items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"installed", "system", "added", "catalogue"}));
  // The list shows the same object that add_font returned.
  EXPECT_EQ(list["ok"]["added"], Json::array({added["ok"]}));
  EXPECT_EQ(list["ok"]["catalogue"].size(), 111u);

  // The content comes back as raw bytes, not inside JSON, and must equal the picked file.
  const Reply file = harness.invoke("font_file", {{"id", id}});
  ASSERT_EQ(file.kind, Reply::Kind::Raw);
  EXPECT_EQ(std::string(file.bytes.begin(), file.bytes.end()), bytes);

  EXPECT_EQ(reply_json(harness.invoke("remove_font", {{"id", id}})), Json({{"ok", nullptr}}));
  EXPECT_EQ(reply_json(harness.invoke("fonts"))["ok"]["added"], Json::array());
  const Json refused = reply_json(harness.invoke("font_file", {{"id", "../" + id}}));
  EXPECT_EQ(refused["err"]["code"], "request.invalid");

  // Forgetting a family that was not downloaded succeeds with null, while reading one of its files
  // fails.
  EXPECT_EQ(reply_json(harness.invoke("forget_font", {{"id", "inter"}})), Json({{"ok", nullptr}}));
  const Json missing = reply_json(
      harness.invoke("catalogue_file", {{"id", "inter"}, {"file", "latin-400.ttf"}}));
  EXPECT_EQ(missing["err"]["code"], "file.unreadable");
}

}  // namespace
}  // namespace dubdesk
