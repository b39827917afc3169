/*
 * Lets the user pick returned takes, has them inspected and stores the result's source in the
 * shared Exchanges under a token. exchange_inspect checks the title, shows the folder or file
 * dialog and resolves the project before it hands the picked path to inspect_folder or
 * inspect_package. Both ways end in keep, which files the entry under the lock and adds the token
 * to the returned Json. exchange_drop later takes that token to remove the entry.
 */
#include "exchange/inspection.hpp"

#include <filesystem>
#include <memory>
#include <utility>

#include "core/files.hpp"
#include "exchange/inspect_items.hpp"
#include "exchange/package_dialog.hpp"
#include "project/project_dir.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// The token is drawn with fetch_add before the lock is taken, so simultaneous callers get
// different numbers. The new entry goes in first and the surplus is erased afterwards, from the
// front of the container, until kMaxExchanges remain.
Result<Json> keep(Exchanges& exchanges, ExchangeEntry entry, Json inspection) {
  const std::uint64_t token = exchanges.next.fetch_add(1) + 1;
  auto entries = exchanges.entries.lock();
  if (!entries) return Unexpected(std::move(entries).error());
  (**entries)[token] = std::make_shared<const ExchangeEntry>(std::move(entry));
  while ((*entries)->size() > kMaxExchanges) (*entries)->erase((*entries)->begin());
  inspection["token"] = token;
  return inspection;
}

}  // namespace

Result<std::optional<Json>> exchange_inspect(AppHandle& app, Studio& studio, Exchanges& exchanges,
                                             const std::string& id, bool folder, std::string title) {
  auto checked = check_dialog_title(std::move(title));
  if (!checked) return Unexpected(std::move(checked).error());
  DialogRequest request;
  request.title = std::move(*checked);
  if (!folder) request.filters = {FileFilter{kPackageFilterName, {"dubdesk"}}};
  const auto picked = folder ? app.dialogs.pick_folder(request) : app.dialogs.pick_file(request);
  if (!picked) return std::nullopt;
  auto project = project_dir(studio, id);
  if (!project) return Unexpected(std::move(project).error());

  if (folder) {
    auto found = inspect_folder(*picked);
    if (!found) return Unexpected(std::move(found).error());
    // A plain folder has no manifest to compare, so source and author are null, roles and lines
    // stay empty and same is simply true. Only the items come from the files.
    Json inspection{{"kind", "folder"},       {"name", file_name_text(*picked)},
                    {"same", true},           {"source", nullptr},
                    {"author", nullptr},      {"roles", Json::array()},
                    {"lines", Json::array()}, {"items", std::move(found->items)},
                    {"roomTone", false}};
    auto kept = keep(exchanges, ExchangeEntry{id, FolderSource{*picked, std::move(found->names)}},
                     std::move(inspection));
    if (!kept) return Unexpected(std::move(kept).error());
    return std::optional<Json>(std::move(*kept));
  }
  auto found = inspect_package(*picked, *project);
  if (!found) return Unexpected(std::move(found).error());
  auto kept = keep(exchanges, ExchangeEntry{id, std::move(found->source)}, std::move(found->inspection));
  if (!kept) return Unexpected(std::move(kept).error());
  return std::optional<Json>(std::move(*kept));
}

Status exchange_drop(Exchanges& exchanges, std::uint64_t token) {
  auto entries = exchanges.entries.lock();
  if (!entries) return Unexpected(std::move(entries).error());
  (*entries)->erase(token);
  return {};
}

}  // namespace dubdesk
