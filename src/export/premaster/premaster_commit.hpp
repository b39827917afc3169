#pragma once
// The last step of a premaster export: under the project's lock the mix is planned again
// from the documents as they are now, and only while it is the plan the stems were rendered
// from (and, with originals delivered, the separation is the one they were decoded from)
// does the staging folder take the destination's place, by one exchange of the two.
#include <filesystem>
#include <optional>
#include <string>

#include "auto/catalogue.hpp"
#include "core/error.hpp"
#include "export/mix_render_plan.hpp"
#include "library/studio.hpp"
#include "session/project_bundle.hpp"
#include "stems/stems_record.hpp"

namespace dubdesk {

struct PremasterSwap {
  const Studio& studio;
  const Catalogue& catalogue;
  std::filesystem::path project;
  const MixRenderPlan& rendered;          // the plan the stems were rendered from
  bool originals = false;                 // whether the separated originals were delivered
  std::optional<StemsRecord> separation;  // the stems record as read before rendering
  std::filesystem::path parent;
  std::string name;  // the premaster folder's name
  std::filesystem::path destination;
  std::filesystem::path staging;
};

// Whether the folder is a premaster this program made: its "manifest.json" is an object
// whose "kind" is "premaster-stems". Anything else there belongs to the user.
bool is_premaster_folder(const std::filesystem::path& folder);

// Nothing when the destination is free or holds a premaster; else "delivery.folderTaken"
// ("folder": the destination's path).
Status premaster_destination_free(const std::filesystem::path& destination);

// Holds the project's lock, reads the documents as load_project_bundle does and runs
// swap_in_premaster with them; the errors of the lock and of the reading.
Status commit_premaster(const std::filesystem::path& project, const PremasterSwap& swap);

// The plan's error; "mix.stale" when the plan or (with originals) the stems record changed;
// "delivery.folderTaken" when the user's own folder now stands at the destination;
// "file.busy" ("file": the name, "detail") when the destination cannot be exchanged, which
// is then as it was; "file.writeFailed" ("file", "detail") when the staging folder cannot
// be moved to a free destination. The old premaster is removed once the new one stands.
Status swap_in_premaster(const PremasterSwap& swap, ProjectBundle fresh);

}  // namespace dubdesk
