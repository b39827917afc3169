/*
 * Checks the error type through its public functions: the fixed text behind a code, the JSON
 * record with ordered parameters, and the one-line text form. The tests build an error by chaining
 * with_string, with_number and with_detail onto error_new, or by a shortcut such as
 * error_internal, then compare the result as text, so key order counts as well as content. The
 * last tests cover two helpers declared beside it, the dialog title check and the comma join. Most
 * tests are tables of cases, so a new rule usually means a new row.
 */
#include "core/error.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/json/writer.hpp"
#include "support/json_values.hpp"

namespace dubdesk {
namespace {

// Repeats the unit as bytes, so a unit of several bytes still counts as one character: repeat("ж",
// 120) is 240 bytes long but 120 characters.
std::string repeat(std::string_view unit, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += unit;
  return text;
}

TEST(ErrorCodes, EveryCodeHasItsOwnText) {
  // The set drops equal texts, so matching sizes prove that no two codes share one.
  const std::set<std::string_view> distinct(kErrorCodeTexts.begin(), kErrorCodeTexts.end());
  EXPECT_EQ(distinct.size(), kErrorCodeTexts.size());
  // Holds only while ReportRefused is the last code and the values run on from zero. When a code
  // is appended with its text, this line has to name the new last code.
  EXPECT_EQ(static_cast<std::size_t>(ErrorCode::ReportRefused) + 1, kErrorCodeTexts.size());
  EXPECT_EQ(error_code(ErrorCode::Internal), "internal");
  EXPECT_EQ(error_code(ErrorCode::FileWriteFailed), "file.writeFailed");
  EXPECT_EQ(error_code(ErrorCode::ScriptImportTooManyRows), "scriptImport.tooManyRows");
  EXPECT_EQ(error_code(ErrorCode::ReportRefused), "report.refused");
}

TEST(AppErrorRecord, SerialisesCodeAndOrderedParams) {
  struct Case {
    AppError error;
    std::string json;
  };
  const Case cases[] = {
      {error_new(ErrorCode::ProjectBusy), R"({"code":"project.busy"})"},
      {error_new(ErrorCode::FileUnreadable).with_string("file", "a.json").with_detail("denied"),
       R"({"code":"file.unreadable","params":{"file":"a.json","detail":"denied"}})"},
      // A key set again keeps its first place and takes the new value.
      {error_new(ErrorCode::FileCorrupt)
           .with_string("file", "first")
           .with_detail("why")
           .with_string("file", "second"),
       R"({"code":"file.corrupt","params":{"file":"second","detail":"why"}})"},
      {error_new(ErrorCode::SessionTooBig).with_number("mb", 16),
       R"({"code":"session.tooBig","params":{"mb":16}})"},
      {error_internal("poisoned lock"),
       R"({"code":"internal","params":{"detail":"poisoned lock"}})"},
      {error_invalid("capture: not a UUID"),
       R"({"code":"request.invalid","params":{"detail":"capture: not a UUID"}})"},
      {error_io(std::make_error_code(std::errc::no_such_file_or_directory)),
       R"({"code":"io","params":{"detail":"No such file or directory"}})"},
      {error_from_json(JsonError{"trailing comma", 3, 7}),
       R"({"code":"internal","params":{"detail":"trailing comma at line 3 column 7"}})"},
      {error_from_json(JsonError{"invalid UTF-8 byte at index 2"}),
       R"({"code":"internal","params":{"detail":"invalid UTF-8 byte at index 2"}})"},
      {error_from_text_of("task cancelled"),
       R"({"code":"internal","params":{"detail":"task cancelled"}})"},
      {error_new(ErrorCode::Io).with_detail(JsonError{"expected `:`", 1, 6}),
       R"({"code":"io","params":{"detail":"expected `:` at line 1 column 6"}})"},
  };
  for (const Case& c : cases) {
    // Both routes must give the same bytes while the record can be written as JSON; the reply
    // takes another shape only when it cannot.
    EXPECT_EQ(compact(serialize_app_error(c.error)), c.json);
    EXPECT_EQ(compact(error_to_reply(c.error)), c.json);
  }
  // The text 16 looks the same for a signed and an unsigned number, so the stored type is checked
  // on the value itself.
  EXPECT_TRUE(
      serialize_app_error(error_new(ErrorCode::SessionTooBig).with_number("mb", 16))["params"]["mb"]
          .is_number_unsigned());
}

TEST(AppErrorRecord, TextForm) {
  struct Case {
    AppError error;
    std::string text;
  };
  // An error used as the detail of another goes in as its own text form. That text is then a JSON
  // string, so its quotes come out escaped; an inner error without parameters adds only its code.
  const Case cases[] = {
      {error_new(ErrorCode::Io), "io"},
      {error_new(ErrorCode::FileCorrupt).with_string("file", "mix.json").with_number("max", 3),
       R"(file.corrupt {"file":"mix.json","max":3})"},
      {error_new(ErrorCode::EditFailed)
           .with_detail(error_new(ErrorCode::FfmpegFailed).with_detail("exit status 1")),
       R"(edit.failed {"detail":"ffmpeg.failed {\"detail\":\"exit status 1\"}"})"},
      {error_new(ErrorCode::EditFailed).with_detail(error_new(ErrorCode::FfmpegMissing)),
       R"(edit.failed {"detail":"ffmpeg.missing"})"},
      // Bytes that are not UTF-8 still give a text.
      {error_new(ErrorCode::FileBusy).with_string("file", "a\xff.wav"),
       "file.busy {\"file\":\"a\xEF\xBF\xBD.wav\"}"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(c.error), c.text);
}

TEST(AppErrorRecord, ReplyIsATextWhenTheRecordCannotBeWritten) {
  // The text form replaces the bad byte, but the JSON record refuses it, and the reply falls back
  // to the writer's message as a plain string. The index counts within the value: in "a\xff.wav"
  // the byte 0xFF stands at 1.
  const Json reply =
      error_to_reply(error_new(ErrorCode::FileBusy).with_string("file", "a\xff.wav"));
  ASSERT_TRUE(reply.is_string());
  EXPECT_EQ(reply.get<std::string>(), "invalid UTF-8 byte at index 1");
}

TEST(DialogTitle, OneLineOfUpTo120Characters) {
  struct Case {
    std::string title;
    bool valid;
  };
  // The limit counts characters, not bytes: 120 emoji take 480 bytes and pass. Some literals are
  // split before "file" because a hex escape would otherwise take the f as one more digit. The
  // explicit length 9 keeps the NUL inside the string: four letters, the NUL, four letters.
  const Case cases[] = {
      {"", true},
      {"Choose the film", true},
      {std::string(120, 'a'), true},
      {std::string(121, 'a'), false},
      {repeat("ж", 120), true},  // 240 bytes
      {repeat("ж", 121), false},
      {repeat("😀", 120), true},
      {"Open\xC2\xA0"
       "file",
       true},  // non-breaking space
      {"Open\xE2\x80\xA8"
       "file",
       true},  // line separator is not a control character
      {"Open file\n", false},
      {"Open\tfile", false},
      {"Open\rfile", false},
      {"Open\xC2\x85"
       "file",
       false},  // next line, U+0085
      {"Open\x7F"
       "file",
       false},
      {std::string("Open\0file", 9), false},
      {"Open \xFF file", false},
  };
  for (const Case& c : cases) {
    const auto checked = check_dialog_title(c.title);
    if (c.valid) {
      // A stop here, not just a failed expectation, keeps the next line from reading a value that
      // is absent.
      ASSERT_TRUE(checked) << c.title;
      EXPECT_EQ(*checked, c.title);
    } else {
      ASSERT_FALSE(checked) << c.title;
      EXPECT_EQ(checked.error(),
                error_invalid("a dialog title is one line of up to 120 characters"));
    }
  }
}

TEST(JoinComma, JoinsWithCommaAndBlank) {
  EXPECT_EQ(join_comma({}), "");
  EXPECT_EQ(join_comma({"wav"}), "wav");
  EXPECT_EQ(join_comma({"wav", "mp3"}), "wav, mp3");
  // An empty item keeps its place, which leaves two separators in a row.
  EXPECT_EQ(join_comma({"mp4", "", "mkv"}), "mp4, , mkv");
}

}  // namespace
}  // namespace dubdesk
