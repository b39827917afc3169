#pragma once
// The outbox: requests for the maker's service kept as one file each until they are sent.
#include <cstdint>
#include <filesystem>
#include <optional>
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

// The files of the folder whose names end in ".json" and do not begin with "." (so the
// temporary files of atomic writes are left out), sorted by path. A missing or unreadable
// folder gives the empty list.
std::vector<OutboxFile> list_outbox(const std::filesystem::path& folder);

// None when the file does not exist; an error when it cannot be read or parsed, or lacks
// "path", "body" or "created".
Result<std::optional<Item>> read_outbox_item(const std::filesystem::path& file);

}  // namespace dubdesk
