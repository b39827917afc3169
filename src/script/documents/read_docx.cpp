#include "script/documents/read_docx.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/utf8_text.hpp"
#include "script/documents/xml_events.hpp"
#include "script/documents/document_zip.hpp"
#include "script/script_text.hpp"
#include "script/timed_lines.hpp"

namespace dubdesk {
namespace {

// Only the document part's first 64 MiB are read.
constexpr std::uint64_t kDocumentLimit = 64ull << 20;

// Walks the document part; tables are judged as they close, so only the best one so far
// is kept.
class DocxWalk : public XmlHandler {
 public:
  void start(std::string_view name, const XmlAttributes&) override {
    if (name == "t") {
      in_run_ = true;
    } else if (name == "tbl") {
      ++depth_;
    }
  }

  void empty(std::string_view name, const XmlAttributes&) override {
    if (name == "br" || name == "cr") {
      paragraph_ += ' ';
    } else if (name == "tab") {
      paragraph_ += '\t';
    }
  }

  void text(std::string_view text) override {
    if (in_run_) paragraph_.append(text);
  }

  void end(std::string_view name) override {
    if (name == "t") {
      in_run_ = false;
    } else if (name == "p") {
      end_paragraph();
    } else if (name == "tc" && depth_ == 1) {
      row_.push_back(std::exchange(cell_, {}));
    } else if (name == "tr" && depth_ == 1) {
      table_.push_back(std::exchange(row_, {}));
    } else if (name == "tbl") {
      if (depth_ <= 1) {
        offer_table(std::exchange(table_, {}));
        depth_ = 0;
      } else {
        --depth_;
      }
    }
  }

  std::vector<std::string>& paragraphs() { return paragraphs_; }
  std::optional<ScriptRows>& chosen_table() { return chosen_; }
  std::size_t chosen_lines() const { return chosen_lines_; }

 private:
  void end_paragraph() {
    std::string text = std::exchange(paragraph_, {});
    if (depth_ == 0) {
      paragraphs_.emplace_back(trim_white_space(text));
    } else if (!is_blank(text)) {
      if (cell_.empty()) {
        cell_ = std::move(text);
      } else {
        cell_ += ' ';
        cell_ += text;
      }
    }
  }

  // Among tables of at least 2 rows with a row of at least 2 cells, the one with the most
  // rows of text; the later one on equal counts.
  void offer_table(ScriptRows table) {
    if (table.size() < 2) return;
    bool wide = false;
    for (const auto& row : table) wide = wide || row.size() >= 2;
    if (!wide) return;
    const std::size_t lines = text_rows(table);
    if (chosen_ && lines < chosen_lines_) return;
    chosen_ = std::move(table);
    chosen_lines_ = lines;
  }

  static std::size_t text_rows(const ScriptRows& table) {
    return static_cast<std::size_t>(std::count_if(table.begin(), table.end(), [](const ScriptRow& row) {
      return std::any_of(row.begin(), row.end(), [](const std::string& cell) { return !is_blank(cell); });
    }));
  }

  std::string paragraph_;
  bool in_run_ = false;
  std::size_t depth_ = 0;
  std::string cell_;
  ScriptRow row_;
  ScriptRows table_;
  std::optional<ScriptRows> chosen_;
  std::size_t chosen_lines_ = 0;
  std::vector<std::string> paragraphs_;
};

std::size_t text_lines(const std::vector<std::string>& paragraphs) {
  return static_cast<std::size_t>(std::count_if(paragraphs.begin(), paragraphs.end(),
                                                [](const std::string& text) { return !text.empty(); }));
}

std::string join_lines(const std::vector<std::string>& paragraphs) {
  std::string text;
  for (std::size_t i = 0; i < paragraphs.size(); ++i) {
    if (i > 0) text += '\n';
    text += paragraphs[i];
  }
  return text;
}

}  // namespace

Result<ScriptRows> read_docx(std::string_view bytes) {
  auto opened = DocumentZip::open(bytes);
  if (!opened || !*opened) return Unexpected(error_new(ErrorCode::ScriptImportNotDocx));
  const DocumentZip& package = **opened;
  const auto index = package.find("word/document.xml");
  if (!index) return Unexpected(error_new(ErrorCode::ScriptImportNotDocx));

  // The parser reads the part as UTF-8 whatever it declares, and refuses bytes that are
  // not; what lies beyond the limit is not read.
  DocxWalk walk;
  XmlStream stream(walk);
  auto read = package.stream(*index, kDocumentLimit,
                             [&](std::string_view chunk) { return stream.feed(chunk); });
  if (!read) return Unexpected(std::move(read.error()));
  if (auto walked = stream.finish(); !walked) return Unexpected(walked.error());

  const std::vector<std::string>& paragraphs = walk.paragraphs();
  // A table is the script only when it holds more lines of text than the paragraphs do:
  // an empty or short table beside the dialogue is a form or a title block.
  const auto& table = walk.chosen_table();
  if (table && walk.chosen_lines() > text_lines(paragraphs)) return *table;
  return read_timed_lines(join_lines(paragraphs));
}

}  // namespace dubdesk
