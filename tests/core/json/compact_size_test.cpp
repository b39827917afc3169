#include "core/json/compact_size.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/json/writer.hpp"

namespace dubdesk {
namespace {

// The measured size must be the length of the text the writer gives, for every kind of
// value and every escape.
TEST(CompactSize, MatchesTheWritersCompactText) {
  const std::vector<Json> values = {
      nullptr,
      true,
      false,
      0,
      7,
      -7,
      std::numeric_limits<std::int64_t>::min(),
      std::numeric_limits<std::int64_t>::max(),
      std::numeric_limits<std::uint64_t>::max(),
      0.0,
      -0.0,
      12.0,
      0.00125,
      1e-6,
      -2.5e-7,
      1e16,
      1.7976931348623157e308,
      std::numeric_limits<double>::quiet_NaN(),
      "",
      "plain",
      "\"quoted\" \\ back/slash",
      "\b\f\n\r\t\x01\x1F\x7F",
      "Тіні забутих предків €",
      Json::array(),
      Json::object(),
      Json::parse(R"([1,[2,[]],{"a":{},"b":[null]}])"),
      Json::parse(R"({"ключ\n":"значення","x":[1.5,-3,"\u0000"],"":{"":""}})"),
  };
  for (const Json& value : values) {
    const auto text = json_text(value, JsonLayout::Compact);
    ASSERT_TRUE(text) << value.dump();
    EXPECT_EQ(compact_json_size(value), text->size()) << *text;
  }
}

}  // namespace
}  // namespace dubdesk
