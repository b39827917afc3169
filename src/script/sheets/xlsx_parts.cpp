/*
 * Reads the supporting parts of an OOXML workbook package: relations, the sheet list, shared
 * strings and the styles that show dates. Each reader looks its part up by name, streams it
 * through a small XML handler with walk_package_part, and returns what the handler gathered. The
 * format test at the end also serves the legacy workbook reader, so both file kinds tell dates
 * from numbers by the same rule.
 */
#include "script/sheets/xlsx_parts.hpp"

#include <charconv>
#include <map>
#include <utility>

#include "script/documents/xml_events.hpp"
#include "script/sheets/sheet_rows.hpp"
#include "script/text_decoding.hpp"

namespace dubdesk {
namespace {

}  // namespace

// Feeds the part to the parser chunk by chunk, so the inflated text need not be held whole. A
// failed stream passes its error on, a false result means the size limit was passed, and only a
// complete part reaches finish(). The name serves the message alone.
Status walk_package_part(const DocumentZip& package, std::uint64_t index, std::string_view name,
                 XmlHandler& handler) {
  XmlStream stream(handler);
  auto whole = package.stream(index, kWorkbookPartLimit,
                              [&](std::string_view chunk) { return stream.feed(chunk); });
  if (!whole) return Unexpected(std::move(whole.error()));
  if (!*whole) {
    return Unexpected(corrupt_document(std::string(name) + " inflates beyond " +
                              std::to_string(kWorkbookPartLimit) + " bytes"));
  }
  return stream.finish();
}

namespace {

// For parts that must exist: absence is an error here, unlike in read_relations, where it is an
// ordinary case.
Result<std::uint64_t> part_index(const DocumentZip& package, std::string_view name) {
  const auto index = package.find(name);
  if (!index) return Unexpected(corrupt_document("the package has no part " + std::string(name)));
  return *index;
}

// Keeps the trailing slash, so a file name can be appended directly: "xl/workbook.xml" gives
// "xl/", and a name without a folder gives an empty text.
std::string folder_of(std::string_view part) {
  const std::size_t slash = part.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(part.substr(0, slash + 1));
}

// A relation target, relative to the source part's folder unless it starts with "/", as a
// part name with "." and ".." segments resolved.
std::string resolve_target(std::string_view source_part, std::string_view target) {
  // With source "xl/worksheets/sheet1.xml", the target "../drawings/drawing1.xml" joins to
  // "xl/worksheets/../drawings/drawing1.xml" and resolves to "xl/drawings/drawing1.xml".
  std::string joined =
      target.starts_with('/') ? std::string(target.substr(1)) : folder_of(source_part) + std::string(target);
  std::vector<std::string> segments;
  std::size_t begin = 0;
  while (begin <= joined.size()) {
    std::size_t slash = joined.find('/', begin);
    if (slash == std::string::npos) slash = joined.size();
    const std::string segment = joined.substr(begin, slash - begin);
    if (segment == "..") {
      // A ".." above the package root is ignored, so the result never climbs out of the package.
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(segment);
    }
    begin = slash + 1;
  }
  std::string out;
  for (const auto& segment : segments) {
    if (!out.empty()) out += '/';
    out += segment;
  }
  return out;
}

// An element counts the same whether it closes itself or has an end tag, because start() forwards
// to empty(). External targets are left out, as they name no part of the package. The source name
// is only viewed and must outlive the walk.
class RelationsWalk : public XmlHandler {
 public:
  explicit RelationsWalk(std::string_view source) : source_(source) {}
  void start(std::string_view name, const XmlAttributes& attributes) override {
    empty(name, attributes);
  }
  void empty(std::string_view name, const XmlAttributes& attributes) override {
    if (name != "Relationship" || attributes.find("TargetMode").value_or("") == "External") {
      return;
    }
    relations.push_back({std::string(attributes.find("Id").value_or("")),
                         std::string(attributes.find("Type").value_or("")),
                         resolve_target(source_, attributes.find("Target").value_or(""))});
  }
  std::vector<PackageRelation> relations;

 private:
  std::string_view source_;
};

// Collects the sheets in document order. A missing attribute becomes an empty text, not an error.
class WorkbookWalk : public XmlHandler {
 public:
  void start(std::string_view name, const XmlAttributes& attributes) override {
    empty(name, attributes);
  }
  void empty(std::string_view name, const XmlAttributes& attributes) override {
    if (name != "sheet") return;
    sheets.push_back({std::string(attributes.find("name").value_or("")),
                      std::string(attributes.find("id").value_or(""))});
  }
  std::vector<WorkbookSheet> sheets;
};

// <si> entries: text of <t> elements, except those inside phonetic runs <rPh>.
class StringsWalk : public XmlHandler {
 public:
  explicit StringsWalk(SharedStrings& strings) : strings_(strings) {}
  void start(std::string_view name, const XmlAttributes&) override {
    if (name == "si") {
      // Rich text splits an entry into several <t> runs; clearing here, and not at <t>, joins them
      // into one string.
      entry_.clear();
    } else if (name == "t") {
      in_text_ = true;
    } else if (name == "rPh") {
      ++phonetic_;
    }
  }
  void empty(std::string_view name, const XmlAttributes&) override {
    // A self-closed entry still takes a place in the table; without it the indexes of later
    // strings would shift.
    if (name == "si") strings_.push("");
  }
  void end(std::string_view name) override {
    if (name == "si") {
      // Unescaped once the entry is complete, since an escape may be split between two pieces of
      // text.
      strings_.push(unescape_ooxml_text(entry_));
    } else if (name == "t") {
      in_text_ = false;
    } else if (name == "rPh" && phonetic_ > 0) {
      --phonetic_;
    }
  }
  void text(std::string_view text) override {
    if (in_text_ && phonetic_ == 0) append_cell_text(entry_, text);
  }
  bool reads_cdata() const override { return true; }

 private:
  SharedStrings& strings_;
  std::string entry_;
  bool in_text_ = false;
  std::size_t phonetic_ = 0;
};

// A missing, non-numeric or overflowing value gives 0, because from_chars leaves the result
// untouched on failure. Trailing characters are ignored: "12a" gives 12.
std::uint32_t number_attribute(const XmlAttributes& attributes, std::string_view name) {
  const std::string_view text = attributes.find(name).value_or("");
  std::uint32_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// Style parts hold <xf> elements in more than one list, but cells index the one in <cellXfs>, so
// the others are skipped. Codes and ids are matched only in date_styles(), after the walk, so
// their order in the part does not matter.
class StylesWalk : public XmlHandler {
 public:
  void start(std::string_view name, const XmlAttributes& attributes) override {
    if (name == "cellXfs") in_cell_formats_ = true;
    empty(name, attributes);
  }
  void empty(std::string_view name, const XmlAttributes& attributes) override {
    if (name == "numFmt") {
      codes_[number_attribute(attributes, "numFmtId")] =
          std::string(attributes.find("formatCode").value_or(""));
    } else if (name == "xf" && in_cell_formats_) {
      format_ids_.push_back(number_attribute(attributes, "numFmtId"));
    }
  }
  void end(std::string_view name) override {
    if (name == "cellXfs") in_cell_formats_ = false;
  }
  std::vector<bool> date_styles() const {
    std::vector<bool> dates;
    dates.reserve(format_ids_.size());
    for (const std::uint32_t id : format_ids_) {
      const auto code = codes_.find(id);
      dates.push_back(is_date_format(id, code == codes_.end() ? "" : code->second));
    }
    return dates;
  }

 private:
  bool in_cell_formats_ = false;
  std::map<std::uint32_t, std::string> codes_;
  std::vector<std::uint32_t> format_ids_;
};

}  // namespace

Result<std::vector<PackageRelation>> read_relations(const DocumentZip& package,
                                                    std::string_view part) {
  // The relations of "xl/workbook.xml" lie in "xl/_rels/workbook.xml.rels". For a name without a
  // slash, npos + 1 wraps to 0 and the whole name is used.
  const std::string rels = folder_of(part) + "_rels/" +
                           std::string(part.substr(part.rfind('/') + 1)) + ".rels";
  const auto index = package.find(rels);
  // A part without relations has no such file, so this is an empty list and not an error.
  if (!index) return std::vector<PackageRelation>();
  RelationsWalk walk(part);
  if (auto walked = walk_package_part(package, *index, rels, walk); !walked) {
    return Unexpected(walked.error());
  }
  return std::move(walk.relations);
}

// Compares the last path segment of the type, so differing prefixes before it do not matter. The
// slash check keeps "worksheet" from matching a type that ends in "/myworksheet", and the size
// check keeps its index in range.
bool relation_is(const PackageRelation& relation, std::string_view kind) {
  const std::string_view type = relation.type;
  return type.size() > kind.size() && type.ends_with(kind) &&
         type[type.size() - kind.size() - 1] == '/';
}

// Gives the first match, or null. The pointer refers into the vector, so it is valid only while
// that stays alive and unchanged.
const PackageRelation* relation_of_kind(const std::vector<PackageRelation>& relations,
                                        std::string_view kind) {
  for (const auto& relation : relations) {
    if (relation_is(relation, kind)) return &relation;
  }
  return nullptr;
}

Result<std::vector<WorkbookSheet>> read_workbook_sheets(const DocumentZip& package,
                                                        std::string_view part) {
  auto index = part_index(package, part);
  if (!index) return Unexpected(std::move(index.error()));
  WorkbookWalk walk;
  if (auto walked = walk_package_part(package, *index, part, walk); !walked) {
    return Unexpected(walked.error());
  }
  return std::move(walk.sheets);
}

// All strings share one buffer, and only their end offsets are stored. An empty string adds an
// offset too, and one that is too long is cut.
void SharedStrings::push(std::string_view text) {
  const std::string_view cut = text.substr(0, kCellReadBytes);
  text_.append(cut);
  ends_.push_back(static_cast<std::uint32_t>(text_.size()));
}

// After "ab", "" and "cde" the ends are 2, 2 and 5, so index 2 starts at 2 and is 3 bytes long.
// The view points into the shared buffer, and a later push may invalidate it.
std::optional<std::string_view> SharedStrings::at(std::uint64_t index) const {
  if (index >= ends_.size()) return std::nullopt;
  const std::uint32_t begin = index == 0 ? 0 : ends_[index - 1];
  return std::string_view(text_).substr(begin, ends_[index] - begin);
}

Result<SharedStrings> SharedStrings::read(const DocumentZip& package, std::string_view part) {
  SharedStrings strings;
  auto index = part_index(package, part);
  if (!index) return Unexpected(std::move(index.error()));
  StringsWalk walk(strings);
  if (auto walked = walk_package_part(package, *index, part, walk); !walked) {
    return Unexpected(walked.error());
  }
  return strings;
}

// The result is indexed by a cell's style number, in the order of the <cellXfs> entries.
Result<std::vector<bool>> read_date_styles(const DocumentZip& package, std::string_view part) {
  auto index = part_index(package, part);
  if (!index) return Unexpected(std::move(index.error()));
  StylesWalk walk;
  if (auto walked = walk_package_part(package, *index, part, walk); !walked) {
    return Unexpected(walked.error());
  }
  return walk.date_styles();
}

// Replaces escapes of the form _xHHHH_ by the UTF-16 unit they name: "_x000D_" becomes a carriage
// return. Anything that does not fit the pattern stays as it is.
std::string unescape_ooxml_text(std::string_view text) {
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  // The escaped units, as UTF-16LE bytes, between the runs of plain text.
  std::string out;
  std::string units;
  for (std::size_t i = 0; i < text.size();) {
    int unit = -1;
    if (i + 7 <= text.size() && text[i] == '_' && text[i + 1] == 'x' && text[i + 6] == '_') {
      unit = 0;
      for (std::size_t k = 2; k < 6 && unit >= 0; ++k) {
        const int digit = hex(text[i + k]);
        unit = digit < 0 ? -1 : unit * 16 + digit;
      }
    }
    if (unit >= 0) {
      // Neighbouring escapes are collected before decoding, because a character may need two
      // units: "_xD83D__xDE00_" is one surrogate pair and could not be decoded by halves.
      units += static_cast<char>(unit & 0xFF);
      units += static_cast<char>(unit >> 8);
      i += 7;
      continue;
    }
    if (!units.empty()) out += utf16_text(std::exchange(units, {}), true);
    out += text[i++];
  }
  if (!units.empty()) out += utf16_text(units, true);
  return out;
}

// Built-in ids are settled by number, without looking at the code. Otherwise the code is scanned
// for a date or time letter: "yyyy-mm-dd" counts at its first letter, while "General" holds none.
bool is_date_format(std::uint32_t id, std::string_view code) {
  if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
      (id >= 50 && id <= 58)) {
    return true;
  }
  // Date and time letters outside quoted texts, escaped characters and bracketed colours
  // or conditions ("[h]", "[mm]" and "[ss]" are elapsed times, so they count).
  for (std::size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      const std::size_t close = code.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      // These characters take the next one as a literal, a width or a fill, so it is skipped and
      // cannot pass for a date letter.
      ++i;
    } else if (c == '[') {
      const std::size_t close = code.find(']', i + 1);
      if (close == std::string_view::npos) return false;
      // "[h]:mm" is accepted here at once. In "[Red]0.00" the bracket is skipped whole, or the "d"
      // of the colour would count as a day.
      const std::string_view inside = code.substr(i + 1, close - i - 1);
      if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) {
        return true;
      }
      i = close;
    } else if (std::string_view("dDmMyYhHsS").find(c) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace dubdesk
