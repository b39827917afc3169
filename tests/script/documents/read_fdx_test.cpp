// Screenplay files: speeches gathered into Role, Text and Note rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/documents/read_fdx.hpp"

namespace dubdesk {
namespace {

// Feeds small screenplay documents to read_fdx and checks the rows it makes of them. A cue names
// the speaker, the dialogue after it gathers into one row, and parentheticals go to that row's
// note, until another cue or an action ends the speech. The helpers here write one typed paragraph
// and wrap a run of them into a whole document. Text goes in as raw XML, so cases can hold
// entities, CDATA or broken tags.
std::string para(const std::string& type, const std::string& text) {
  return "<Paragraph Type=\"" + type + "\"><Text>" + text + "</Text></Paragraph>";
}

std::string fdx(const std::string& paragraphs) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n"
         "<FinalDraft DocumentType=\"Script\"><Content>" +
         paragraphs + "</Content></FinalDraft>";
}

TEST(ReadFdx, GathersSpeeches) {
  struct Case {
    std::string label;
    std::string text;
    ScriptRows rows;
  };
  // The header names only columns that hold something: Note is missing where no speech has one,
  // and Role where no speaker is known. The cue loses its (V.O.), the CDATA section is skipped,
  // and &nbsp; leaves nothing. A parenthetical that follows dialogue is added with a space in
  // front, so BO's note is " (beat)". The (lost) one waits after an action and is thrown away when
  // CY's cue arrives.
  const std::vector<Case> cases = {
      {"a cue, a parenthetical and two dialogue paragraphs make one row",
       fdx(para("Character", "ANNA (V.O.)") + para("Parenthetical", "(quietly)") +
           para("Dialogue", "Hello  there.") + para("Dialogue", "<![CDATA[hidden]]>Again.")),
       {{"Role", "Text", "Note"}, {"ANNA", "Hello there. Again.", "(quietly)"}}},
      {"a parenthetical inside a speech joins its note; a cue clears a pending one",
       fdx(para("Character", "BO") + para("Dialogue", "One.") + para("Parenthetical", "(beat)") +
           para("Dialogue", "Two.") + para("Action", "Pause.") + para("Parenthetical", "(lost)") +
           para("Character", "CY") + para("Dialogue", "Three.")),
       {{"Role", "Text", "Note"}, {"BO", "One. Two.", " (beat)"}, {"CY", "Three.", ""}}},
      {"an action ends the speech; dialogue after it has no role",
       fdx(para("Character", "BO") + para("Dialogue", "One.") + para("Action", "He runs.") +
           para("Dialogue", "Two.")),
       {{"Role", "Text"}, {"BO", "One."}, {"", "Two."}}},
      {"title pages give no rows; empty dialogue changes nothing",
       fdx("<TitlePage><Content>" + para("Character", "TITLE") + para("Dialogue", "By me") +
           "</Content></TitlePage>" + para("Character", "DEE") + para("Dialogue", "  ") +
           para("Dialogue", "Hi &amp; bye&nbsp;.")),
       {{"Role", "Text"}, {"DEE", "Hi & bye."}}},
      {"dual dialogue gives each speech once, in order",
       fdx(para("Character", "ANNA") + para("Dialogue", "Ready?") +
           "<Paragraph><DualDialogue>" + para("Character", "BO") + para("Dialogue", "Hi!") +
           para("Character", "CY") + para("Dialogue", "Hello!") + "</DualDialogue></Paragraph>" +
           para("Action", "They laugh.") + para("Dialogue", "After.")),
       {{"Role", "Text"}, {"ANNA", "Ready?"}, {"BO", "Hi!"}, {"CY", "Hello!"}, {"", "After."}}},
      {"text outside Text elements is ignored; runs of one paragraph join",
       fdx("<Paragraph Type=\"Dialogue\">stray<Text>Split </Text><Text>text</Text></Paragraph>"),
       {{"Text"}, {"Split text"}}},
  };
  for (const auto& c : cases) {
    const auto read = read_fdx(c.text);
    ASSERT_TRUE(read) << c.label << ": " << error_text(read.error());
    EXPECT_EQ(*read, c.rows) << c.label;
  }
}

TEST(ReadFdx, MalformedXmlIsCorrupt) {
  // An element left open, text with no markup at all, and an end tag that was never opened.
  for (const std::string text : {fdx("<Paragraph>"), std::string("not xml"), fdx("</Text>")}) {
    const auto read = read_fdx(text);
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().code, ErrorCode::ScriptImportCorrupt);
    EXPECT_TRUE(read.error().params.contains("detail"));
  }
}

}  // namespace
}  // namespace dubdesk
