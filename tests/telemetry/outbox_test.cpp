/*
 * Exercises the folder of unsent items and the reading of the service's answers that decides what
 * happens to an item. Each item is one JSON file whose name starts with its creation time, so
 * sorting by name gives the oldest first, and trimming removes from that end. Status codes and the
 * retry header are turned into outcomes separately, without touching the folder.
 */
#include "telemetry/outbox.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "support/temp_folder.hpp"
#include "telemetry/transport.hpp"

namespace dubdesk {
namespace {

using testing::TempFolder;

Item sized_item(std::int64_t created, std::size_t bytes) {
  return Item{"/v1/feedback", Json::object({{"pad", std::string(bytes, 'x')}}), created, 0, 0};
}

// Twelve padded digits keep name order equal to time order. A negative time becomes zero, a
// 13-digit time is kept whole, and only the first eight characters of the id are used.
TEST(Outbox, NamesFilesByCreationTime) {
  EXPECT_EQ(outbox_file_name(1700000000, "0123abcd-ffff"), "001700000000-0123abcd.json");
  EXPECT_EQ(outbox_file_name(-5, "0123abcd"), "000000000000-0123abcd.json");
  EXPECT_EQ(outbox_file_name(1234567890123, "0123abcd"), "1234567890123-0123abcd.json");
  TempFolder folder;
  ASSERT_TRUE(enqueue_outbox(folder.path(), sized_item(1700000000, 1)));
  const auto files = list_outbox(folder.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(std::regex_match(files[0].path.filename().string(),
                               std::regex("001700000000-[0-9a-f]{8}\\.json")));
}

// Of the items created at 1000 to 1100 the oldest is dropped, which leaves 1001 in front. In the
// second folder 3 + 2 MiB exceeds four, so again the older item goes and the new one stays.
TEST(Outbox, KeepsAHundredFilesAndFourMebibytes) {
  TempFolder folder;
  for (int i = 0; i < 101; ++i) ASSERT_TRUE(enqueue_outbox(folder.path(), sized_item(1000 + i, 1)));
  auto files = list_outbox(folder.path());
  ASSERT_EQ(files.size(), 100u);
  EXPECT_TRUE(files.front().path.filename().string().starts_with("000000001001-"));

  TempFolder big;
  ASSERT_TRUE(enqueue_outbox(big.path(), sized_item(1, 3 << 20)));
  ASSERT_TRUE(enqueue_outbox(big.path(), sized_item(2, 2 << 20)));
  files = list_outbox(big.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_TRUE(files.front().path.filename().string().starts_with("000000000002-"));
}

// Listing looks only at names, so the broken file is listed and fails when read. The hidden name
// is skipped although it ends in .json.
TEST(Outbox, ListsOnlyVisibleJsonFilesAndReadsEachAsItIs) {
  TempFolder folder;
  folder.write(folder / "000000000001-aaaaaaaa.txt", "{}");
  folder.write(folder / ".000000000002-bbbbbbbb.json.1.tmp.json", "{}");
  folder.write(folder / "000000000003-cccccccc.json", "{broken");
  folder.write(folder / "000000000004-dddddddd.json",
               R"({"path":"/v1/reports","body":[1],"created":4,"extra":true})");
  const auto files = list_outbox(folder.path());
  ASSERT_EQ(files.size(), 2u);
  EXPECT_FALSE(read_outbox_item(files[0].path));
  auto item = read_outbox_item(files[1].path);
  // Two layers are checked: the read succeeded, and it found an item. Absent `tries` and `after`
  // read as zero, and the unknown member is ignored.
  ASSERT_TRUE(item && *item);
  EXPECT_EQ((*item)->tries, 0u);
  EXPECT_EQ((*item)->after, 0);
  EXPECT_EQ((*item)->body, Json::array({1}));
  // A file that has vanished is a successful read holding nothing, unlike the broken file above,
  // which is an error.
  EXPECT_FALSE(*read_outbox_item(folder / "gone.json"));
  EXPECT_TRUE(list_outbox(folder / "missing").empty());
}

TEST(Outbox, WritesTheItemInItsLayout) {
  TempFolder folder;
  ASSERT_TRUE(write_outbox_item(folder / "x.json", Item{"/v1/feedback", Json::object(), 7, 1, 67}));
  std::ifstream in(folder / "x.json");
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "{\n  \"path\": \"/v1/feedback\",\n  \"body\": {},\n  \"created\": 7,\n"
                  "  \"tries\": 1,\n  \"after\": 67\n}\n");
}

struct RetryAfterCase {
  std::optional<std::string> value;
  std::optional<std::int64_t> seconds;
};

// Surrounding white space and a plus sign are accepted. A date, a fraction, a negative number or a
// value too large for 64 bits gives no wait at all rather than a guess.
TEST(RetryAfter, ReadsWholeSecondsOnly) {
  for (const auto& [value, seconds] : std::vector<RetryAfterCase>{
           {"120", 120},
           {" +7 ", 7},
           {"\t0", 0},
           {"-3", std::nullopt},
           {"1.5", std::nullopt},
           {"Wed, 21 Oct 2026 07:28:00 GMT", std::nullopt},
           {"+", std::nullopt},
           {"", std::nullopt},
           {"99999999999999999999", std::nullopt},
           {"12\x01", std::nullopt},
           {std::nullopt, std::nullopt},
       }) {
    EXPECT_EQ(parse_retry_after(value), seconds) << value.value_or("(none)");
  }
}

TEST(SendOutcome, MapsEveryStatus) {
  EXPECT_TRUE(std::holds_alternative<SendAccepted>(outcome_of_status(204, std::nullopt)));
  const auto limited = outcome_of_status(429, "120");
  ASSERT_TRUE(std::holds_alternative<SendRateLimited>(limited));
  EXPECT_EQ(std::get<SendRateLimited>(limited).seconds, 120);
  const auto refused = outcome_of_status(404, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<SendRefused>(refused));
  EXPECT_EQ(std::get<SendRefused>(refused).status, 404);
  // Redirects and informational codes count as failures like 503, not as refusals like 404. The
  // difference matters to feedback, which is queued after a failure but not after a refusal.
  for (long status : {503L, 302L, 101L}) {
    const auto failed = outcome_of_status(status, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<SendFailed>(failed));
    EXPECT_EQ(std::get<SendFailed>(failed).text, "HTTP " + std::to_string(status));
  }
}

}  // namespace
}  // namespace dubdesk
