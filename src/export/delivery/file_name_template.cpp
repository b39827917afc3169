/*
 * Makes a file name in two passes: the braces are expanded first, then the whole result is cleaned
 * character by character. Because cleaning comes second, a slash or space inside a project title
 * is treated just like one typed into the template. Length is judged last, on the cleaned name.
 */
#include "export/delivery/file_name_template.hpp"

#include <unicode/uchar.h>

#include "core/utf8_text.hpp"

namespace dubdesk {

namespace {

constexpr std::size_t kMaxNameChars = 120;

// No value means an unknown field, which is an error; a known field without a role gives empty
// text, which is not. Names must match exactly, including case.
std::optional<std::string> field_value(std::string_view name, const TemplateFields& fields) {
  if (name == "project") return std::string(fields.project);
  if (name == "role") return fields.role ? fields.role->id : std::string();
  if (name == "actor") return fields.role ? fields.role->actor : std::string();
  if (name == "line") return std::string(fields.line);
  if (name == "take") return std::to_string(fields.take);
  if (name == "rev") return std::to_string(fields.revision);
  if (name == "date") return std::string(fields.date);
  return std::nullopt;
}

Result<std::string> expand(std::string_view text, const TemplateFields& fields) {
  std::string out;
  std::size_t at = 0;
  while (true) {
    const std::size_t open = text.find('{', at);
    if (open == std::string_view::npos) return out.append(text.substr(at));
    out.append(text.substr(at, open - at));
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) return Unexpected(error_new(ErrorCode::TemplateUnclosed));
    const std::string_view name = text.substr(open + 1, close - open - 1);
    auto value = field_value(name, fields);
    if (!value) {
      return Unexpected(error_new(ErrorCode::TemplateUnknownField)
                            .with_string("field", "{" + std::string(name) + "}"));
    }
    out += *value;
    // The search goes on behind the closing brace in the template, so braces inside an inserted
    // value are not expanded again.
    at = close + 1;
  }
}

bool is_separator(char32_t c) { return c == '-' || c == '_' || c == '.'; }

bool is_kept(char32_t c) {
  if (is_separator(c)) return true;
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

Result<std::string> render_template(std::string_view text, const TemplateFields& fields) {
  auto expanded = expand(text, fields);
  if (!expanded) return Unexpected(std::move(expanded).error());
  // Map, collapse runs of separators to their first and trim them from both ends, counting
  // characters as they are kept.
  std::u32string name;
  // For example "Anna  B. _t2" becomes "Anna_B.t2": each run keeps its first separator. With the
  // default template and no role, "_L1_t2" becomes "L1_t2".
  for (std::size_t at = 0; at < expanded->size();) {
    char32_t c = next_char(*expanded, at);
    if (!is_kept(c)) c = '_';
    // A leading separator is trimmed; one after a separator is dropped.
    if (is_separator(c) && (name.empty() || is_separator(name.back()))) continue;
    name.push_back(c);
  }
  while (!name.empty() && is_separator(name.back())) name.pop_back();
  // Counts code points rather than bytes, and without the extension, so the longest result has 124
  // characters.
  if (name.empty() || name.size() > kMaxNameChars) {
    return Unexpected(error_new(ErrorCode::TemplateLength));
  }
  std::string out;
  for (const char32_t c : name) append_utf8(out, c);
  return out + ".wav";
}

}  // namespace dubdesk
