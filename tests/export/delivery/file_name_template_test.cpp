// File names of delivered takes from templates: expansion, the character mapping, the
// collapse of separators and the length bound.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export/delivery/file_name_template.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

std::string outcome(const Result<std::string>& name) {
  return name ? *name : compact(serialize_app_error(name.error()));
}

TEST(FileNameTemplate, NamesAndRefusals) {
  const ScriptRole r1{"R1", "Анна", "Ольга Петренко"};
  const ScriptRole cyr{"R2", "", "Ірина"};
  struct Case {
    std::string text;
    const ScriptRole* role;
    std::string project;
    std::string expected;
  };
  const std::string l120(120, 'a');
  std::string zh120;
  for (int i = 0; i < 120; ++i) zh120 += "ж";
  const std::vector<Case> cases = {
      {std::string(kDefaultTemplate), &r1, "Film", "R1_12_t3.wav"},
      {std::string(kDefaultTemplate), nullptr, "Film", "12_t3.wav"},
      {"{project} {line}", &r1, "Film: Part 2", "Film_Part_2_12.wav"},
      {"{project}_{actor}", &r1, "Фільм №1 — ДА", "Фільм_1_ДА_Ольга_Петренко.wav"},
      {"{actor}{rev}-{date}", &cyr, "x", "Ірина7-20260102.wav"},
      {"Ⅻ²٣x", nullptr, "x", "Ⅻ²٣x.wav"},  // Nl, No and Nd are kept
      {"{role}}{line}", &r1, "x", "R1_12.wav"},
      {"a--b..c", nullptr, "x", "a-b.c.wav"},
      {"_.-a/b\\c:-_", nullptr, "x", "a_b_c.wav"},
      {"{line}{line", &r1, "x", R"({"code":"template.unclosed"})"},
      {"{Line}", &r1, "x", R"({"code":"template.unknownField","params":{"field":"{Line}"}})"},
      {"{}", &r1, "x", R"({"code":"template.unknownField","params":{"field":"{}"}})"},
      {"{a{b}", &r1, "x", R"({"code":"template.unknownField","params":{"field":"{a{b}"}})"},
      // The first fault from the left decides; values are never scanned for braces.
      {"{bad}{line", &r1, "x", R"({"code":"template.unknownField","params":{"field":"{bad}"}})"},
      {"{project}", &r1, "{line", "line.wav"},
      {"-_.", &r1, "x", R"({"code":"template.length"})"},
      {"{actor}", nullptr, "x", R"({"code":"template.length"})"},
      {l120, nullptr, "x", l120 + ".wav"},
      {l120 + "b", nullptr, "x", R"({"code":"template.length"})"},
      {std::string(120, 'a') + "__", nullptr, "x", l120 + ".wav"},  // counted after the trim
      // Characters are counted, not bytes.
      {zh120, nullptr, "x", zh120 + ".wav"},
      {zh120 + "ж", nullptr, "x", R"({"code":"template.length"})"},
  };
  for (const auto& c : cases) {
    const TemplateFields fields{c.project, c.role, "12", 3, 7, "20260102"};
    EXPECT_EQ(outcome(render_template(c.text, fields)), c.expected) << c.text;
  }
}

}  // namespace
}  // namespace dubdesk
