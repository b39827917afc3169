// session.json as it is read from its file or from a value, converted and written.
#include "session/session_document.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/json/script_line_ids.hpp"
#include "session_fixture.hpp"

namespace dubdesk {
namespace {

using namespace session_test;

// The fixture only names session.json and doesn't create it; the test for a missing file depends
// on that.
class SessionDocument : public ::testing::Test {
 protected:
  // The converted session as compact text, or the error record as compact text.
  std::string read(const std::string& text) {
    // All cases of a table share this one path, so each call replaces the text of the case before.
    write_text(path, text);
    auto session = read_session(path);
    if (!session) return compact(serialize_app_error(session.error()));
    // The result has two layers: an error outside, and inside it an empty value when there is no
    // file.
    if (!*session) return "none";
    return compact(session_to_value(**session));
  }

  TempDir dir;
  // Must stay declared after dir, since members are initialised in declaration order and this path
  // is built from dir.
  fs::path path = dir / "session.json";
};

// The reader checks shape, not meaning. A star of "a", an fx of 5 and a role chain of [1] all pass
// here; refusing a chain that is not an object is left to validate_session.
TEST_F(SessionDocument, StrictReaderAcceptsTheRecordAndItsMaps) {
  struct Case {
    std::string text;
    std::string converted;
  };
  // Null in an optional field reads as absent, and the field is not written back. L10 comes before
  // L2 because the byte 1 sorts before 2. A repeated take replaces the whole earlier record
  // without merging: filmStart 3 is gone and only rate 44100 remains. Top-level fields come out in
  // the writer's order whatever the input order, and preroll 3 returns as 3.0.
  const std::vector<Case> cases = {
      {"{}", R"({"lines":{},"takes":{}})"},
      {" \n{}\r\n\t", R"({"lines":{},"takes":{}})"},
      {R"({"fx":null,"preroll":null,"lines":{"L1":{"short":null,"star":null}}})",
       R"({"lines":{"L1":{}},"takes":{}})"},
      // Map keys come in byte order; a key given twice in a map keeps the later value.
      {R"({"lines":{"L2":{},"L10":{"status":"todo"},"L1":{"star":"a"},"L1":{"star":"b"}}})",
       R"({"lines":{"L1":{"star":"b"},"L10":{"status":"todo"},"L2":{}},"takes":{}})"},
      {R"({"tones":{"b":"x","a":"y","a":"z"},"refs":{"r":"t"},"roleFx":{"r":[1]}})",
       R"({"lines":{},"takes":{},"refs":{"r":"t"},"roleFx":{"r":[1]},"tones":{"a":"z","b":"x"}})"},
      // Voice chains are taken as they stand, repeated keys included.
      {R"({"fx":{"v":2,"v":3,"gate":5}})", R"({"lines":{},"takes":{},"fx":{"v":3,"gate":5}})"},
      {R"({"fx":5,"preroll":3})", R"({"lines":{},"takes":{},"fx":5,"preroll":3.0})"},
      {R"({"takes":{"L1-t1.wav":{"filmStart":3,"rate":48000},"L1-t1.wav":{"rate":44100}}})",
       R"({"lines":{},"takes":{"L1-t1.wav":{"rate":44100}}})"},
      {R"({"lines":{"L1":{"star":"L1-t1.wav","short":true,"status":"approved","approved":"L1-t1.wav"}}})",
       R"({"lines":{"L1":{"star":"L1-t1.wav","short":true,"status":"approved","approved":"L1-t1.wav"}},"takes":{}})"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.converted) << c.text;
}

TEST_F(SessionDocument, StrictReaderRefusesUnknownAndRepeatedKeys) {
  // The record carries the bare file name, not the path in the temporary folder, so the expected
  // text is the same on every run.
  const auto corrupt = [](const std::string& detail) {
    return compact(serialize_app_error(
        error_new(ErrorCode::FileCorrupt).with_string("file", "session.json").with_detail(detail)));
  };
  struct Case {
    std::string text;
    std::string error;
  };
  // Repeated keys are refused in records, nested ones such as qc included, while maps accept them.
  // The column is that of the repeated key's closing quote: the second line starts with "takes",
  // seven characters long, hence column 7. Unknown fields, wrong types and unknown variants are
  // reported without a position. Null is refused for lines although fx and preroll accept it, and
  // a byte order mark is not skipped.
  const std::vector<Case> cases = {
      {R"({"lines":{},"extra":1})",
       corrupt("unknown field `extra`, expected one of `lines`, `takes`, `fx`, `refs`, "
               "`roleFx`, `preroll`, `tones`")},
      {"{\"takes\":{},\n\"takes\":{}}", corrupt("duplicate field `takes` at line 2 column 7")},
      {R"({"lines":{"L1":{"star":"a","star":"b"}}})",
       corrupt("duplicate field `star` at line 1 column 33")},
      {R"({"takes":{"L1-t1.wav":{"rate":1,"rate":2}}})",
       corrupt("duplicate field `rate` at line 1 column 38")},
      {R"({"takes":{"L1-t1.wav":{"qc":{"v":1,"v":2}}}})",
       corrupt("duplicate field `v` at line 1 column 38")},
      {R"({"lines":{"L1":{"stars":"a"}}})",
       corrupt("unknown field `stars`, expected one of `star`, `short`, `status`, `approved`")},
      {R"({"takes":{"L1-t1.wav":{"tone":{"v":1,"ref":"x","gains":[],"w":1}}}})",
       corrupt("unknown field `w`, expected one of `v`, `ref`, `gains`")},
      {"\xEF\xBB\xBF{}", corrupt("expected value at line 1 column 1")},
      {"{} x", corrupt("trailing characters at line 1 column 4")},
      {R"([])", corrupt("invalid type: sequence, expected struct Session")},
      {R"({"lines":null})", corrupt("invalid type: null, expected a map")},
      {R"({"lines":{"L1":"x"}})", corrupt("invalid type: string \"x\", expected struct LineState")},
      {R"({"lines":{"L1":{"status":"done"}}})",
       corrupt("unknown variant `done`, expected one of `todo`, `recorded`, `review`, "
               "`approved`, `retake`")},
      {R"({"lines":{"L1":{"short":1}}})", corrupt("invalid type: integer `1`, expected a boolean")},
      {R"({"preroll":"3"})", corrupt("invalid type: string \"3\", expected f64")},
      {R"({"refs":{"R1":5}})", corrupt("invalid type: integer `5`, expected a string")},
      {R"({"roleFx":[]})", corrupt("invalid type: sequence, expected a map")},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.error) << c.text;
}

TEST_F(SessionDocument, MissingAndUnreadableFiles) {
  auto missing = read_session(path);
  ASSERT_TRUE(missing);
  // A missing file is a success with an empty value, so callers can tell a project without a
  // session from a broken one.
  EXPECT_FALSE(*missing);
  // Something now exists under the name but can't be read as a file, which gives an error instead
  // of the empty result. The missing case has to run before this line.
  fs::create_directory(path);
  auto folder = read_session(path);
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().code, ErrorCode::FileUnreadable);
  EXPECT_EQ(folder.error().params["file"], "session.json");
}

TEST_F(SessionDocument, ValueReaderGivesTheBareMessage) {
  auto session = session_from_value(parse(R"({"lines":{"L1":{"status":"Todo"}}})"));
  ASSERT_FALSE(session);
  EXPECT_EQ(json_error_text(session.error()),
            "unknown variant `Todo`, expected one of `todo`, `recorded`, `review`, `approved`, "
            "`retake`");
  EXPECT_EQ(error_io_json(session.error()),
            error_new(ErrorCode::Io).with_detail(json_error_text(session.error())));
}

TEST_F(SessionDocument, WriterLaysOutTheRecordAndReadsBackTheSame) {
  // Fields and line ids are given out of order on purpose, so the expected text proves that the
  // writer orders them itself.
  auto session = session_from_value(parse(R"({
    "tones": {"R1": "room-tone-a.wav"},
    "preroll": 3,
    "refs": {"R1": "L1-t1.wav"},
    "takes": {"L1-t1.wav": {"rate": 48000, "filmStart": 3, "note": "Тиша \"так\""}},
    "lines": {"L2": {}, "L10": {"status": "review"}, "L1": {"star": "L1-t1.wav"}}
  })"));
  ASSERT_TRUE(session);
  ASSERT_TRUE(write_session_json(path, *session));
  // The layout is compared byte for byte: two-space indents, an empty record as {} on one line,
  // absent fields left out and a newline at the end. filmStart gains a decimal part while rate
  // stays an integer. Cyrillic letters are written as they are, and only the quotes are escaped.
  EXPECT_EQ(read_text(path).value(),
            "{\n"
            "  \"lines\": {\n"
            "    \"L1\": {\n"
            "      \"star\": \"L1-t1.wav\"\n"
            "    },\n"
            "    \"L10\": {\n"
            "      \"status\": \"review\"\n"
            "    },\n"
            "    \"L2\": {}\n"
            "  },\n"
            "  \"takes\": {\n"
            "    \"L1-t1.wav\": {\n"
            "      \"filmStart\": 3.0,\n"
            "      \"rate\": 48000,\n"
            "      \"note\": \"Тиша \\\"так\\\"\"\n"
            "    }\n"
            "  },\n"
            "  \"refs\": {\n"
            "    \"R1\": \"L1-t1.wav\"\n"
            "  },\n"
            "  \"preroll\": 3.0,\n"
            "  \"tones\": {\n"
            "    \"R1\": \"room-tone-a.wav\"\n"
            "  }\n"
            "}\n");
  auto again = read_session(path);
  // Both layers are checked, because the next line dereferences the result twice.
  ASSERT_TRUE(again && *again);
  EXPECT_EQ(**again, *session);
}

TEST(SessionLineIds, CollectsTextIdsOfObjectLines) {
  struct Case {
    std::string script;
    std::vector<std::string> ids;
  };
  // Entries without a text id are skipped without an error: the number 5, the bare string L3 and
  // the line with only text. The second L1 adds nothing to the set. If lines is an object or
  // absent, or the script itself is an array, the result is empty.
  const std::vector<Case> cases = {
      {R"({"lines":[{"id":"L1"},{"id":5},"L3",{"text":"x"},{"id":"L2"},{"id":"L1"}]})",
       {"L1", "L2"}},
      {R"({"lines":{"id":"L1"}})", {}},
      {R"({})", {}},
      {R"([{"id":"L1"}])", {}},
  };
  for (const auto& c : cases) {
    const auto ids = script_line_ids(parse(c.script));
    // The expected ids become a set too, so neither their order nor repeats affect the comparison.
    EXPECT_EQ(ids, std::unordered_set<std::string>(c.ids.begin(), c.ids.end())) << c.script;
  }
}

}  // namespace
}  // namespace dubdesk
