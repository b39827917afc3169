#include "takes/take_meta_text.hpp"

#include <utility>

#include "core/json/reader.hpp"

namespace dubdesk {

namespace {

// Where the record read ended: just past its last non-blank byte.
std::size_t record_end(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\n' ||
                     text[end - 1] == '\r')) {
    --end;
  }
  return end;
}

}  // namespace

JsonResult<TakeMeta> take_meta_from_json(std::string_view text) {
  auto value = json_parse(text, JsonReadOptions::strict());
  if (!value) return tl::unexpected(std::move(value.error()));
  auto meta = take_meta_from_value(*value);
  if (meta) return meta;
  std::string message = std::move(meta.error().message);
  // Read straight from text, a sequence that runs on past its record's last element is
  // noticed as characters trailing the record.
  if (message.starts_with("invalid length ") &&
      message.ends_with(", expected fewer elements in array")) {
    message = "trailing characters";
  }
  return tl::unexpected(json_error_at(std::move(message), text, record_end(text)));
}

JsonResult<std::string> take_meta_text(const TakeMeta& meta, JsonLayout layout,
                                       std::size_t level) {
  std::string out;
  if (auto written = json_write(out, take_meta_to_value(meta), layout, level); !written) {
    return tl::unexpected(std::move(written.error()));
  }
  return out;
}

}  // namespace dubdesk
