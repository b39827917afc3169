// The clean-up every reader's rows go through.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.hpp"
#include "script/script_grid.hpp"

namespace dubdesk {
namespace {

// Runs small grids through finish_grid and compares the whole result, then checks the row limit
// and the empty grid. Cells are cleaned and cut first, and what is blank afterwards decides which
// rows and columns go, so a cell of white space or NULs counts as empty.
TEST(FinishGrid, CleansRowsCellsAndColumns) {
  struct Case {
    const char* what;
    ScriptRows rows;
    ScriptRows expected;
  };
  ScriptRow forty(40, "");
  // Index 35 lies past the 32 cells kept, so "late" is dropped; columns 1 to 31 are then empty and
  // go too, leaving "first".
  forty[35] = "late";
  forty[0] = "first";
  const std::string letters(5000, 'x');
  // 3999 letters, a space and z make 4001 characters. The cut at 4000 leaves the space at the end,
  // so trimming comes before the cut and is not repeated.
  const std::string space_at_cut = std::string(3999, 'y') + " z";
  const std::vector<Case> cases = {
      {"white space collapses", {{" a\t b\n c "}}, {{"a b c"}}},
      {"cells keep 4000 characters", {{letters}}, {{std::string(4000, 'x')}}},
      {"a cut ending on a space keeps it", {{space_at_cut}}, {{std::string(3999, 'y') + " "}}},
      {"32 cells kept, later ones dropped", {forty}, {{"first"}}},
      {"empty rows dropped", {{}, {" ", ""}, {"a"}, {"\t"}}, {{"a"}}},
      {"empty middle column removed and short rows padded",
       {{"h1", "", "h3"}, {"a", " ", "c", ""}, {"b"}},
       {{"h1", "h3"}, {"a", "c"}, {"b", ""}}},
      {"NUL characters are stripped; a cell of NULs is empty",
       {{std::string("a\0b", 3), std::string(2, '\0')}, {std::string(" \0 c", 4)}},
       {{"ab"}, {"c"}}},
      {"a column filled only in the header stays", {{"A", "B"}, {"x"}}, {{"A", "B"}, {"x", ""}}},
  };
  for (const auto& c : cases) {
    auto grid = finish_grid(c.rows);
    ASSERT_TRUE(grid) << c.what << ": " << error_text(grid.error());
    EXPECT_EQ(*grid, c.expected) << c.what;
  }
}

TEST(FinishGrid, RowLimitAndEmptyGrid) {
  ScriptRows at_limit(5000, ScriptRow{"line"});
  // 5001 rows go in, but the blank one is gone before the count, so the grid is exactly at the
  // limit.
  at_limit.push_back({" "});  // dropped before counting
  auto kept = finish_grid(at_limit);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->size(), 5000u);

  ScriptRows over(5001, ScriptRow{"line"});
  auto refused = finish_grid(over);
  ASSERT_FALSE(refused);
  EXPECT_EQ(serialize_app_error(refused.error()).dump(),
            R"({"code":"scriptImport.tooManyRows","params":{"max":5000}})");

  // No rows at all and nothing but blank rows give the same error.
  for (const ScriptRows& rows : {ScriptRows{}, ScriptRows{{}, {"", " "}}}) {
    auto empty = finish_grid(rows);
    ASSERT_FALSE(empty);
    EXPECT_EQ(serialize_app_error(empty.error()).dump(), R"({"code":"scriptImport.empty"})");
  }
}

}  // namespace
}  // namespace dubdesk
