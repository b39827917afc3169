/*
 * Covers the steps from a feed setting to what the page is told: filling in the feed's address,
 * comparing versions, reading the release document, turning it into update info, and choosing the
 * public key. Only the key test touches files, in a temporary folder.
 */
#include "update/release.hpp"

#include <gtest/gtest.h>

#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

TEST(TemplatedFeed, FillsInTargetAndArchInBothSpellings) {
  EXPECT_EQ(templated_feed("https://h/studio/stable/{{target}}-{{arch}}.json"),
            "https://h/studio/stable/linux-x86_64.json");
  // Braces written as %7B and %7D are filled in too, even beside plain ones in one address.
  EXPECT_EQ(templated_feed("https://h/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/{{target}}"),
            "https://h/linux/x86_64/linux");
}

TEST(CountsAsUpdate, AnyDifferenceInAnyPartCounts) {
  EXPECT_TRUE(counts_as_update("1.2.0", "1.3.0"));
  // The direction does not matter: here the first version is the higher one, above it was the
  // lower.
  EXPECT_TRUE(counts_as_update("0.4.2", "0.4.1"));
  EXPECT_TRUE(counts_as_update("0.4.1-beta", "0.4.1"));
  EXPECT_TRUE(counts_as_update("0.4.1+7", "0.4.1+6"));
  EXPECT_FALSE(counts_as_update("0.4.1", "0.4.1"));
  // A missing part or a leading zero makes no valid version, so the answer is false although the
  // texts differ.
  EXPECT_FALSE(counts_as_update("0.4", "0.4.1"));
  EXPECT_FALSE(counts_as_update("01.4.1", "0.4.1"));
}

TEST(ReadRelease, TakesVersionDateAddressAndSignature) {
  const Json document = {{"version", "0.5.0"},
                         {"date", "2026-01-02T03:04:05Z"},
                         {"url", "https://h/r.tar.gz"},
                         {"signature", "c2ln"},
                         {"notes_i18n", {{"uk", " нове "}, {"en", 3}}}};
  auto release = read_release(document);
  ASSERT_TRUE(release) << release.error();
  EXPECT_EQ(release->version, "0.5.0");
  EXPECT_EQ(release->date_ms, 1767323045000);
  const auto info = update_info(*release, false);
  // Blanks around a note are trimmed, and a note that is not text, here the number 3, becomes
  // empty without failing the release.
  EXPECT_EQ(info.notes_uk, "нове");
  EXPECT_EQ(info.notes_en, "");
  EXPECT_EQ(update_info_json(info).dump(),
            R"({"version":"0.5.0","notes":{"uk":"нове","en":""},"date":1767323045000,"ready":false})");

  // Date and notes may be absent; the version, address and signature below may not.
  Json undated = document;
  undated.erase("date");
  undated.erase("notes_i18n");
  const auto plain = update_info_json(update_info(*read_release(undated), true));
  EXPECT_TRUE(plain["date"].is_null());
  EXPECT_EQ(plain["notes"], Json({{"uk", ""}, {"en", ""}}));

  for (const char* missing : {"version", "url", "signature"}) {
    Json broken = document;
    broken.erase(missing);
    EXPECT_FALSE(read_release(broken)) << missing;
  }
  Json plain_http = document;
  plain_http["url"] = "http://h/r.tar.gz";
  EXPECT_FALSE(read_release(plain_http));
}

TEST(UpdatePublicKey, ASettingReplacesTheBuiltInKey) {
  testing::TempFolder folder;
  // No settings file exists yet, so this is the fallback. The file written next is picked up by
  // the following call, with its blanks trimmed.
  const std::string built_in = update_public_key(folder / "settings.json");
  EXPECT_FALSE(built_in.empty());
  folder.write(folder / "settings.json", R"({"updatePublicKey": " abc "})");
  EXPECT_EQ(update_public_key(folder / "settings.json"), "abc");
}

}  // namespace
}  // namespace dubdesk
