#include "session/pending_save.hpp"

#include <optional>
#include <system_error>

#include "core/files.hpp"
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

}  // namespace

Status apply_pending_save(const std::filesystem::path& folder) {
  const std::filesystem::path path = folder / "session-pending.json";
  const auto discard = [&path]() -> Status {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return {};
  };
  auto document = read_json_file(path);
  if (!document || !*document) return discard();
  const Json& pending = **document;
  auto prepared =
      prepare_edit(folder, part(pending, "script"), part(pending, "state"), part(pending, "mix"));
  if (!prepared) return discard();
  const std::uint64_t rev = pending_rev(pending).value_or(edit_revision(folder) + 1);
  if (auto written = write_edit(folder, *prepared, rev); !written) {
    return Unexpected(error_new(ErrorCode::ProjectRecovery).with_detail(written.error()));
  }
  return discard();
}

}  // namespace dubdesk
