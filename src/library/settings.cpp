/*
 * Changes one member of settings.json by reading the whole file, setting the key and writing
 * everything back, all under one lock.
 */
#include "library/settings.hpp"

#include <system_error>
#include <utility>

#include "core/files.hpp"
#include "core/time_stamp.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// Keeps the unparsable file beside itself before it is replaced.
Status keep_corrupt_copy(const fs::path& path) {
  fs::path copy = path;
  copy += ".corrupt-" + compact_stamp(utc_timestamp());
  std::error_code ec;
  fs::copy_file(path, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    return Unexpected(error_new(ErrorCode::FileWriteFailed)
                          .with_string("file", file_name_text(copy))
                          .with_detail(ec));
  }
  return {};
}

}  // namespace

Status set_setting(const fs::path& path, std::string_view key, Json value) {
  // Taken before the read, because two writers starting from the same old content would lose one
  // of the changes.
  auto lock = SETTINGS_LOCK.lock();
  if (!lock) return Unexpected(std::move(lock.error()));
  Json settings = Json::object();
  auto read = read_json_file(path);
  // Only a corrupt file may be replaced; with any other read error the members may still be intact
  // on disk.
  if (!read && read.error().code != ErrorCode::FileCorrupt) {
    return Unexpected(std::move(read.error()));
  }
  // A missing file matches neither branch: it is read without error but holds no value, so the
  // change starts from the empty object and no copy is made.
  if (read && *read && (*read)->is_object()) {
    settings = std::move(**read);
  } else if (!read || *read) {
    // Not JSON, or JSON but not an object.
    if (auto kept = keep_corrupt_copy(path); !kept) return kept;
  }
  settings[std::string(key)] = std::move(value);
  return write_json_pretty(path, settings);
}

}  // namespace dubdesk
