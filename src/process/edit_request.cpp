/*
 * Checks that an edit list may be applied to a take before the take's audio is read. The checks
 * run from the request to the disk: script, take name, line, edit list, then the take file and its
 * size. On success the caller gets the line and the path, which read_take_bytes can then load.
 */
#include "process/edit_request.hpp"

#include <system_error>

#include "core/files.hpp"
#include "core/json/script_line_ids.hpp"
#include "takes/take_files.hpp"
#include "takes/take_meta_checks.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

Result<Json> read_project_script(const fs::path& project) {
  auto script = read_json_file(project / "script.json");
  if (!script) return Unexpected(std::move(script.error()));
  // A read that succeeds without a value gives an empty object, so callers get JSON to search
  // either way.
  return *script ? std::move(**script) : Json::object();
}

Result<std::string> read_take_bytes(const fs::path& path) {
  auto bytes = read_existing_file(path);
  if (bytes) return std::move(*bytes);
  return Unexpected(error_new(ErrorCode::Io).with_detail(error_detail(bytes.error())));
}

Result<EditSource> check_edit_request(const fs::path& project, std::string_view take,
                                      std::span<const Edit> edits, bool empty_allowed) {
  auto script = read_project_script(project);
  if (!script) return Unexpected(std::move(script.error()));
  const auto name = parse_take_name(take);
  if (!name) return Unexpected(error_invalid("bad take name"));
  std::string line(name->line);
  if (!script_line_ids(*script).contains(line)) {
    return Unexpected(error_new(ErrorCode::TakeLineMissing));
  }
  if (edits.empty() && !empty_allowed) return Unexpected(error_invalid("no edits"));
  // This metadata is built only to run the edits through validate_take_meta and is then dropped.
  TakeMeta meta;
  meta.source = std::string(take);
  meta.edits = std::vector<Edit>(edits.begin(), edits.end());
  if (auto valid = validate_take_meta(meta, line); !valid) {
    return Unexpected(std::move(valid.error()));
  }

  // The name is joined to the path only after parse_take_name has accepted it.
  fs::path path = project / "takes" / fs::path(take);
  const auto missing = [&] {
    return Unexpected(error_new(ErrorCode::TakeMissing).with_string("take", std::string(take)));
  };
  std::error_code ec;
  // The entry itself is examined without following links, so a symbolic link counts as a missing
  // take.
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec || !fs::is_regular_file(status)) return missing();
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return missing();
  if (size > kMaxEditedTakeBytes) {
    return Unexpected(
        error_new(ErrorCode::TakeTooBigForEdits).with_string("take", std::string(take)));
  }
  return EditSource{std::move(line), std::move(path)};
}

}  // namespace dubdesk
