/*
 * Keeps unsent telemetry as one JSON file per item in a folder. File names begin with the creation
 * time, so sorting by path gives the oldest first, and enqueue_outbox relies on that order when it
 * trims the folder. Reading is strict about the fields an item needs and names the bad one in the
 * error.
 */
#include "telemetry/outbox.hpp"

#include <algorithm>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "core/files.hpp"
#include "core/utf8.hpp"
#include "telemetry/telemetry_state.hpp"
#include "telemetry/uuid_text.hpp"

namespace dubdesk {
namespace {

constexpr std::string_view kSuffix = ".json";
constexpr std::size_t kMaxFiles = 100;
constexpr std::uintmax_t kMaxBytes = 4194304;

// Names that start with a dot are left out, so such files are neither listed nor counted nor
// trimmed.
bool listed_name(const std::string& name) {
  return name.size() >= kSuffix.size() && name.ends_with(kSuffix) && !name.starts_with('.');
}

AppError bad_item(const std::filesystem::path& file, std::string_view detail) {
  return error_new(ErrorCode::FileCorrupt)
      .with_string("file", file_name_text(file))
      .with_detail(detail);
}

}  // namespace

// Padding to 12 digits makes text order match time order: 1700 becomes "000000001700". A negative
// time is written as 0, since a minus sign would break that order. The eight characters of the
// uuid keep items of the same time apart.
std::string outbox_file_name(std::int64_t created, std::string_view uuid_text) {
  return fmt::format("{:012}-{}.json", created < 0 ? 0 : created, uuid_text.substr(0, 8));
}

Status write_outbox_item(const std::filesystem::path& file, const Item& item) {
  Json out = Json::object();
  out["path"] = item.path;
  out["body"] = item.body;
  out["created"] = item.created;
  out["tries"] = item.tries;
  out["after"] = item.after;
  return write_json_pretty(file, out);
}

// Writes the new item first, so it counts toward the limits; if that fails, nothing is removed.
Status enqueue_outbox(const std::filesystem::path& folder, const Item& item) {
  if (auto written = write_outbox_item(folder / outbox_file_name(item.created, new_uuid_text()), item);
      !written) {
    return written;
  }
  const auto files = list_outbox(folder);
  std::uintmax_t total = 0;
  for (const auto& file : files) total += file.size;
  std::size_t left = files.size();
  for (const auto& file : files) {
    // Both limits must hold before the loop stops. With 101 small files the oldest is discarded,
    // left drops to 100 and the next pass ends the loop.
    if (left <= kMaxFiles && total <= kMaxBytes) break;
    discard_path(file.path);
    --left;
    total -= file.size;
  }
  return {};
}

std::vector<OutboxFile> list_outbox(const std::filesystem::path& folder) {
  std::vector<OutboxFile> files;
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  // A folder that cannot be opened, such as one not made yet, gives an empty list and no error.
  if (ec) return files;
  for (const auto& entry : it) {
    const std::string name = entry.path().filename().string();
    // utf8_lossy changes a name that is not valid UTF-8, so the comparison skips such files.
    if (!listed_name(name) || utf8_lossy(name) != name) continue;
    std::error_code size_ec;
    const auto size = entry.file_size(size_ec);
    // A file whose size cannot be read still counts as a file, with 0 bytes.
    files.push_back(OutboxFile{entry.path(), size_ec ? 0 : size});
  }
  std::sort(files.begin(), files.end(), [](const OutboxFile& a, const OutboxFile& b) {
    return a.path != b.path ? a.path < b.path : a.size < b.size;
  });
  return files;
}

Result<std::optional<Item>> read_outbox_item(const std::filesystem::path& file) {
  auto read = read_json_file(file);
  if (!read) return Unexpected(std::move(read.error()));
  // Success with an empty optional means there was no value to read, which differs from a corrupt
  // item; callers must test both layers.
  if (!*read) return std::optional<Item>();
  const Json& value = **read;
  if (!value.is_object()) return Unexpected(bad_item(file, "not an object"));
  Item item;
  auto path = value.find("path");
  if (path == value.end() || !path->is_string()) return Unexpected(bad_item(file, "path"));
  item.path = path->get<std::string>();
  auto body = value.find("body");
  // The body may be of any JSON kind, even null; only its absence is an error.
  if (body == value.end()) return Unexpected(bad_item(file, "body"));
  item.body = *body;
  auto created = value.find("created");
  auto created_at = created == value.end() ? std::nullopt : telemetry_int64(*created);
  if (!created_at) return Unexpected(bad_item(file, "created"));
  item.created = *created_at;
  if (auto tries = value.find("tries"); tries != value.end()) {
    auto n = telemetry_int64(*tries);
    // The range check makes the cast below lossless: -1 and 4294967296 are refused. A missing
    // "tries" keeps the default of Item, and a missing "after" does the same.
    if (!n || *n < 0 || *n > std::numeric_limits<std::uint32_t>::max()) {
      return Unexpected(bad_item(file, "tries"));
    }
    item.tries = static_cast<std::uint32_t>(*n);
  }
  if (auto after = value.find("after"); after != value.end()) {
    auto n = telemetry_int64(*after);
    if (!n) return Unexpected(bad_item(file, "after"));
    item.after = *n;
  }
  return std::optional<Item>(std::move(item));
}

}  // namespace dubdesk
