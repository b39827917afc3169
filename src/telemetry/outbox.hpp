#pragma once
// The outbox: requests for the maker's service kept as one file each until they are sent.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/error.hpp"

namespace dubdesk {

// One queued request.
struct Item {
  std::string path;  // service path, e.g. "/v1/reports"
  Json body;
  std::int64_t created = 0;  // Unix seconds
  std::uint32_t tries = 0;
  std::int64_t after = 0;  // no attempt before this time
};

struct OutboxFile {
  std::filesystem::path path;
  std::uintmax_t size = 0;
};

// "<created, 12 digits at least>-<8 hex>.json": the names sort by creation time.
std::string outbox_file_name(std::int64_t created, std::string_view uuid_text);

// Writes the item in its file layout (pretty JSON and one newline) atomically.
Status write_outbox_item(const std::filesystem::path& file, const Item& item);

// Writes the item as a new file of the folder, then keeps the newest files that fit the
// queue's limits: at most 100 files and 4 MiB. Nothing is pruned when the write failed.
Status enqueue_outbox(const std::filesystem::path& folder, const Item& item);

// The files of the folder whose names end in ".json" and do not begin with "." (so the
// temporary files of atomic writes are left out), sorted by path. A missing or unreadable
// folder gives the empty list.
std::vector<OutboxFile> list_outbox(const std::filesystem::path& folder);

// None when the file does not exist; an error when it cannot be read or parsed, or lacks
// "path", "body" or "created".
Result<std::optional<Item>> read_outbox_item(const std::filesystem::path& file);

}  // namespace dubdesk
