/*
 * Turns screenplay XML into rows of speaker, speech and note. FdxWalk gathers the text of each
 * open paragraph on a stack and judges a paragraph when it closes. Its type then either sets the
 * speaker, adds to the current speech or ends it, so the rows depend on the paragraphs' order in
 * the file.
 */
#include "script/documents/read_fdx.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/utf8_text.hpp"
#include "script/documents/xml_events.hpp"
#include "script/script_text.hpp"

namespace dubdesk {
namespace {

// Indexes into a row; they have to match the row built for "Dialogue" and the headings in
// read_fdx.
enum Column { kRole, kText, kNote };

class FdxWalk : public XmlHandler {
 public:
  void start(std::string_view name, const XmlAttributes& attributes) override {
    if (name == "Text") {
      in_text_ = true;
    } else if (name == "TitlePage") {
      ++title_depth_;
    } else if (name == "Paragraph") {
      // Paragraphs nest (dual dialogue holds its speeches in one): each has its own type
      // and text.
      open_paragraphs_.push_back({std::string(attributes.find("Type").value_or("")), {}});
    }
  }

  void end(std::string_view name) override {
    if (name == "Text") {
      in_text_ = false;
    } else if (name == "TitlePage") {
      if (title_depth_ > 0) --title_depth_;
    } else if (name == "Paragraph" && !open_paragraphs_.empty()) {
      const Paragraph paragraph = std::move(open_paragraphs_.back());
      open_paragraphs_.pop_back();
      // Paragraphs inside a title page are taken off the stack like others but yield no rows.
      if (title_depth_ == 0) handle_paragraph(paragraph.type, paragraph.text);
    }
  }

  void text(std::string_view text) override {
    if (in_text_ && !open_paragraphs_.empty()) open_paragraphs_.back().text.append(text);
  }

  ScriptRows& rows() { return rows_; }

 private:
  struct Paragraph {
    std::string type;
    std::string text;
  };

  void handle_paragraph(std::string_view type, std::string_view raw) {
    const std::string text = collapse_spaces(raw);
    // Returns before any state changes, so an outer paragraph that merely wraps others does not
    // end the speech inside it.
    if (text.empty()) return;
    if (type == "Character") {
      // "ANNA (V.O.)" gives the speaker "ANNA".
      const std::size_t extension = text.find(" (");
      speaker_ = extension == std::string::npos
                     ? text
                     : std::string(trim_white_space(std::string_view(text).substr(0, extension)));
      pending_note_.clear();
      open_ = false;
    } else if (type == "Dialogue") {
      // Dialogue that goes on after a parenthetical joins the same row instead of starting a
      // second one.
      if (open_) {
        rows_.back()[kText] += ' ';
        rows_.back()[kText] += text;
      } else {
        rows_.push_back({speaker_, text, std::exchange(pending_note_, {})});
        open_ = true;
      }
    } else if (type == "Parenthetical") {
      if (open_) {
        std::string& note = rows_.back()[kNote];
        note = collapse_spaces(note) + ' ' + text;
      } else {
        // No row exists yet to hold the note, so it waits for the next speech.
        pending_note_ = text;
      }
    } else {
      // Any other type ends the speech, and dialogue that follows without a new character gets an
      // empty speaker.
      speaker_.clear();
      open_ = false;
    }
  }

  bool in_text_ = false;
  std::size_t title_depth_ = 0;
  std::vector<Paragraph> open_paragraphs_;
  std::string speaker_;
  std::string pending_note_;
  bool open_ = false;
  ScriptRows rows_;
};

}  // namespace

Result<ScriptRows> read_fdx(std::string_view text) {
  FdxWalk walk;
  if (auto walked = walk_xml(text, walk); !walked) return Unexpected(walked.error());
  return keep_filled_columns({"Role", "Text", "Note"}, walk.rows());
}

}  // namespace dubdesk
