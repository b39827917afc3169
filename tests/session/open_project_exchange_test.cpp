// The summary of the exchange package a project was opened from.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "open_fixture.hpp"

namespace dubdesk {
namespace {

using namespace open_test;

// A roles manifest with the given extra top-level members and roles.
std::string manifest(const std::string& extra, const std::string& roles) {
  // `extra` is spliced in before the closing brace, so it is either empty or starts with a comma,
  // and `roles` is a whole JSON array. Line L1 names role A, so a list without A makes the
  // manifest invalid, while l2 shows that a line may have no role.
  return R"({"format":1,"kind":"roles","created":"2025-03-01T14:22:33Z",)"
         R"("source":{"project":"film","uid":"0123456789abcdef","title":"Фільм"},)"
         R"("roles":)" + roles + R"(,"lines":[{"id":"L1","role":"A","sent":"0123456789abcdef"},{"id":"l2"}],)"
         R"("picture":false,"bed":false,"all":false,"roomTone":false)" + extra + "}";
}

// A manifest that fails its checks never fails the open: every case must answer "ok", and only the
// exchange member turns null. Each case gets its own project, whose empty picture.mp4 is enough to
// avoid rendering a clock.
TEST(OpenProjectExchange, SummaryOfACheckedManifestElseNull) {
  // Ids that differ only in case, A and a, count as two roles. Bo has no actor, and the summary
  // leaves that member out rather than answering null, unlike a missing preroll.
  const std::string two_roles = R"([{"id":"A","name":"Anna","actor":"Ira"},{"id":"a","name":"Bo"}])";
  std::string many = "[";
  for (int i = 0; i < 65; ++i) many += std::string(i ? "," : "") + R"({"id":"R)" + std::to_string(i) + R"(","name":"N"})";
  many += "]";
  struct Case {
    std::string name;
    std::string file;  // "" for no exchange.json
    std::string summary;
  };
  const std::vector<Case> cases = {
      {"no file", "", "null"},
      {"roles", manifest(R"(,"preroll":3)", two_roles),
       R"({"source":"Фільм","roles":[{"id":"A","name":"Anna","actor":"Ira"},{"id":"a","name":"Bo"}],"preroll":3.0})"},
      {"no pre-roll", manifest("", two_roles),
       R"({"source":"Фільм","roles":[{"id":"A","name":"Anna","actor":"Ira"},{"id":"a","name":"Bo"}],"preroll":null})"},
      {"not JSON", "{", "null"},
      {"unknown key", manifest(R"(,"extra":1)", two_roles), "null"},
      {"repeated key", manifest(R"(,"bed":true)", two_roles), "null"},
      {"format 2", [&] {
         // The 10 characters replaced are exactly "format":1 with its quotes, so the rest of the
         // manifest stays valid.
         std::string text = manifest("", two_roles);
         text.replace(text.find("\"format\":1"), 10, "\"format\":2");
         return text;
       }(), "null"},
      {"65 roles", manifest("", many), "null"},
      {"role twice", manifest("", R"([{"id":"A","name":"Anna"},{"id":"A","name":"Bo"}])"), "null"},
      {"added role in a roles package", manifest("", R"([{"id":"A","name":"Anna","added":true}])"), "null"},
      {"line of no role", manifest("", R"([{"id":"B","name":"Anna"}])"), "null"},
      {"pre-roll over 60", manifest(R"(,"preroll":60.5)", two_roles), "null"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenFixture f;
    f.write("project.json", R"({"title":"Film"})");
    f.write("picture.mp4", "");
    if (!c.file.empty()) f.write("exchange.json", c.file);
    const Json reply = f.open();
    ASSERT_TRUE(reply.contains("ok")) << compact(reply);
    EXPECT_EQ(compact(reply["ok"]["exchange"]), c.summary);
  }
}

}  // namespace
}  // namespace dubdesk
