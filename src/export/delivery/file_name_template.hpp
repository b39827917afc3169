#pragma once
// Names of delivered takes from the user's file-name template: fields in braces are
// expanded, then the text is made a file name that is safe on every common file system.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "export/delivery/delivery_records.hpp"

namespace dubdesk {

inline constexpr std::string_view kDefaultTemplate = "{role}_{line}_t{take}";

struct TemplateFields {
  std::string_view project;  // the title, or the project id
  const ScriptRole* role = nullptr;
  std::string_view line;
  std::uint32_t take = 0;
  std::uint64_t revision = 0;
  std::string_view date;  // eight digits
};

// The cleaned name followed by ".wav"; "template.unclosed", "template.unknownField"
// ("field": the braces as written) or "template.length" (empty, or over 120 characters).
Result<std::string> render_template(std::string_view text, const TemplateFields& fields);

}  // namespace dubdesk
