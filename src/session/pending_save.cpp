#include "session/pending_save.hpp"

#include <optional>
#include <string>
#include <system_error>

#include "core/commit.hpp"
#include "core/files.hpp"
#include "core/time_stamp.hpp"
#include "session/save_edit.hpp"

namespace dubdesk {

namespace {

// A member of the pending document; none when absent or null.
std::optional<Json> part(const Json& document, const char* key) {
  if (!document.is_object()) return std::nullopt;
  const auto found = document.find(key);
  if (found == document.end() || found->is_null()) return std::nullopt;
  return *found;
}

std::optional<std::uint64_t> pending_rev(const Json& document) {
  const std::optional<Json> rev = part(document, "rev");
  if (!rev) return std::nullopt;
  if (rev->is_number_unsigned()) return rev->get<std::uint64_t>();
  if (rev->is_number_integer() && rev->get<std::int64_t>() >= 0) {
    return static_cast<std::uint64_t>(rev->get<std::int64_t>());
  }
  return std::nullopt;
}

AppError recovery_error(const AppError& cause) {
  return error_new(ErrorCode::ProjectRecovery).with_detail(cause);
}

// A pending save that cannot be applied is the only copy of the user's last edit: it is
// moved to "session-pending-<time>.rejected.json" (a number added should that name be
// taken) for inspection rather than deleted. When it cannot be moved, it stays.
Status set_aside(const std::filesystem::path& folder, const std::filesystem::path& path) {
  const std::string stem = "session-pending-" + compact_stamp(utc_timestamp());
  for (int n = 0;; ++n) {
    const std::string name = stem + (n == 0 ? "" : "-" + std::to_string(n)) + ".rejected.json";
    auto moved = rename_no_replace(path, folder / name);
    if (moved) return {};
    if (moved.error() != std::errc::file_exists) {
      return Unexpected(recovery_error(error_io(moved.error())));
    }
  }
}

}  // namespace

Status apply_pending_save(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "session-pending.json";
  auto document = read_json_file(path);
  if (!document) {
    // Text that is no JSON is set aside; a file that cannot be read may be whole, so it
    // stays and the open fails until it can be read.
    if (document.error().code == ErrorCode::FileCorrupt) return set_aside(folder, path);
    return Unexpected(recovery_error(document.error()));
  }
  if (!*document) return {};
  const Json& pending = **document;
  auto prepared =
      prepare_edit(folder, part(pending, "script"), part(pending, "state"), part(pending, "mix"));
  if (!prepared) return set_aside(folder, path);
  const std::uint64_t rev = pending_rev(pending).value_or(edit_revision(folder) + 1);
  if (auto written = write_edit(folder, *prepared, rev); !written) {
    return Unexpected(recovery_error(written.error()));
  }
  discard_path(path);
  return {};
}

}  // namespace dubdesk
