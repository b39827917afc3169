/*
 * Turns report rows and translated words into the bytes of a CSV file. The words arrive as JSON
 * through ArgDecoder, which checks their shape; check_report_words then checks their number and
 * length, which the decoder leaves open. report_csv_bytes writes the header and the rows, passing
 * texts through csv_cell and writing counts bare.
 */
#include "script/report_csv.hpp"

#include <fmt/format.h>

#include "core/command/refusals.hpp"
#include "core/utf8_text.hpp"

namespace dubdesk {
namespace {

// Matches the ten cells of a data row: two texts and eight counts. A new column has to change this
// number and the row format together.
constexpr std::size_t kHeads = 10;
constexpr std::size_t kMaxWordChars = 80;

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// `lower` must already be lower case, since only `text` is folded. Folding is for ASCII letters:
// 'A' is 65, and adding 32 gives 97, 'a'.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (c != lower[i]) return false;
  }
  return true;
}

// A decimal floating-point number as a number parser reads one: an optional sign, then
// "inf", "infinity" or "nan" in any case, or digits with an optional point (at least one
// digit in all) and an optional exponent.
bool reads_as_number(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  if (equals_ignoring_case(text, "inf") || equals_ignoring_case(text, "infinity") ||
      equals_ignoring_case(text, "nan"))
    return true;
  std::size_t i = 0;
  std::size_t digits = 0;
  for (; i < text.size() && ascii_digit(text[i]); ++i) ++digits;
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && ascii_digit(text[i]); ++i) ++digits;
  }
  // Rejects a lone sign or point, so "-" is treated as text.
  if (digits == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t exponent_digits = 0;
    for (; i < text.size() && ascii_digit(text[i]); ++i) ++exponent_digits;
    if (exponent_digits == 0) return false;
  }
  // Anything left over makes it text: "-5" is a number, but "-5+1" stops at the second sign and is
  // not.
  return i == text.size();
}

Decoded<std::string> text_field(const Json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end()) return tl::unexpected(reason_missing_field(key));
  auto text = ArgDecoder<std::string>::decode(*found);
  if (!text) return tl::unexpected(reason_in_field(key, text.error()));
  return text;
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

std::string_view first_cell(const LineReport& row, const ReportWords& words) {
  switch (row.kind) {
    case ReportKind::Actor:
      return row.actor;
    case ReportKind::NoActor:
      return words.no_actor;
    case ReportKind::NoRole:
      return words.no_role;
    case ReportKind::Total:
      break;
  }
  return words.total;
}

}  // namespace

Decoded<ReportWords> ArgDecoder<ReportWords>::decode(const Json& value) {
  if (!value.is_object()) return tl::unexpected(reason_expected("an object", value));
  ReportWords words;
  const auto head = value.find("head");
  if (head == value.end()) return tl::unexpected(reason_missing_field("head"));
  auto heads = ArgDecoder<std::vector<std::string>>::decode(*head);
  if (!heads) return tl::unexpected(reason_in_field("head", heads.error()));
  words.head = std::move(*heads);
  // Each pair holds a key and a pointer to the field it fills, and the first missing or mistyped
  // key ends the decoding.
  for (auto [key, out] : {std::pair{"noActor", &words.no_actor},
                          std::pair{"noRole", &words.no_role}, std::pair{"total", &words.total}}) {
    auto text = text_field(value, key);
    if (!text) return tl::unexpected(std::move(text.error()));
    *out = std::move(*text);
  }
  return words;
}

Status check_report_words(const ReportWords& words) {
  // Counts characters rather than bytes, so words in non-Latin scripts get the same room.
  const auto fits = [](const std::string& text) { return char_count(text) <= kMaxWordChars; };
  bool ok = words.head.size() == kHeads && fits(words.no_actor) && fits(words.no_role) &&
            fits(words.total);
  for (const std::string& head : words.head) ok = ok && fits(head);
  if (!ok) {
    return Unexpected(
        error_invalid("report words: ten heads and three names of up to 80 characters"));
  }
  return {};
}

std::string csv_cell(std::string_view text) {
  std::string cell = "\"";
  // The text =A1 becomes "'=A1" with its quotes, while -5 becomes "-5" because it reads as a
  // number and should stay one.
  if (!text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos &&
      !reads_as_number(text))
    cell += '\'';
  for (const char c : text) {
    // A quote is written twice, so a"b becomes "a""b" and the cell does not end early.
    if (c == '"') cell += '"';
    cell += c;
  }
  cell += '"';
  return cell;
}

std::string report_csv_bytes(const std::vector<LineReport>& rows, const ReportWords& words) {
  std::string out = "\xEF\xBB\xBF";
  for (std::size_t i = 0; i < words.head.size(); ++i) {
    if (i > 0) out += ';';
    out += csv_cell(words.head[i]);
  }
  out += "\r\n";
  for (const LineReport& row : rows) {
    out += csv_cell(first_cell(row, words));
    out += ';';
    out += csv_cell(joined(row.roles));
    // Numbers need neither quotes nor the formula guard. The order of the arguments must match the
    // order of the heads.
    fmt::format_to(std::back_inserter(out), ";{};{};{};{};{};{};{};{}\r\n", row.lines, row.done,
                   row.left, row.todo, row.recorded, row.review, row.retake, row.stale);
  }
  return out;
}

}  // namespace dubdesk
