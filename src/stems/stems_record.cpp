/*
 * Reads and writes the small JSON record kept beside a project's stems. Reading goes from strict
 * JSON through read_record_value, which fills the record member by member from an object or an
 * array. load_stems_record keeps the reason for a failure, while read_stems_record drops it for
 * callers that only need a usable record.
 */
#include "stems/stems_record.hpp"

#include <array>
#include <string_view>

#include "core/files.hpp"
#include "core/json/record_reader.hpp"

namespace dubdesk {

namespace {

// The position of a key here is both its index in read_member and its place in the array form, so
// the two must change together.
constexpr std::array<std::string_view, 4> kKeys = {"v", "source", "model", "length"};

Read<void> read_member(StemsRecord& record, std::size_t index, const Json& value) {
  switch (index) {
    case 0:
      return assign(record.v, read_u32(value));
    case 1:
      return assign(record.source, read_text(value));
    case 2:
      return assign(record.model, read_text(value));
    default:
      return assign(record.length, read_u64(value));
  }
}

Read<StemsRecord> read_record_value(const Json& value) {
  StemsRecord record;
  if (value.is_array()) {
    // The array form has no names to match, so three or five elements are refused rather than
    // filled up or cut.
    if (value.size() != kKeys.size()) {
      return invalid_length(value.size(), "struct Record with 4 elements");
    }
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      if (auto read = read_member(record, i, value[i]); !read) return tl::unexpected(read.error());
    }
    return record;
  }
  if (!value.is_object()) return invalid_type(value, "struct Record");
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const auto member = value.find(std::string(kKeys[i]));
    if (member == value.end()) return missing_field(kKeys[i]);
    if (auto read = read_member(record, i, *member); !read) {
      // The key is put before the message so that the error detail tells which member was bad; the
      // array form passes the bare message on.
      return read_failure(std::string(kKeys[i]) + ": " + read.error().message);
    }
  }
  return record;
}

}  // namespace

Result<std::optional<StemsRecord>> load_stems_record(const std::filesystem::path& file) {
  auto value = read_json_file(file, JsonReadOptions::strict());
  if (!value) return Unexpected(std::move(value.error()));
  // A successful read without a value means the file is absent, which is no error.
  if (!*value) return std::nullopt;
  auto record = read_record_value(**value);
  if (!record) {
    return Unexpected(error_new(ErrorCode::FileCorrupt)
                          .with_string("file", file_name_text(file))
                          .with_detail(record.error()));
  }
  return std::move(*record);
}

std::optional<StemsRecord> read_stems_record(const std::filesystem::path& project) {
  auto record = load_stems_record(project / "stems" / "original.json");
  // A damaged record and an absent one look alike from here on.
  if (!record) return std::nullopt;
  return std::move(*record);
}

Status write_separation_record(const std::filesystem::path& file, const StemsRecord& record) {
  Json value = Json::object();
  value["v"] = record.v;
  value["source"] = record.source;
  value["model"] = record.model;
  value["length"] = record.length;
  return write_json_pretty(file, value);
}

}  // namespace dubdesk
