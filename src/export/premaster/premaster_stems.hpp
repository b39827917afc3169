#pragma once
// The stems of a premaster, each the mix with some of it muted: the bed alone, the whole
// dialogue, and one stem per heard role, rendered one after another through the mix
// renderer into float WAV files of one programme length, so that the role stems with the
// bed, or the dialogue with the bed, add up to the mix.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/job/job_ticket.hpp"
#include "core/json/json.hpp"
#include "core/wav/pipe_fill.hpp"
#include "export/mix_render_plan.hpp"

namespace dubdesk {

// Role id -> role name, as the script names them.
using RoleNames = std::map<std::string, std::string>;

enum class StemKind { Bed, Dialogue, Role };

struct StemTargets {
  RoleNames names;
  std::filesystem::path folder;  // holds the stems; its "roles" folder exists
  std::uint16_t channels = 2;
  std::vector<std::string> created;  // every file made, relative to `folder`, in order
};

struct PremasterStem {
  StemKind kind = StemKind::Dialogue;
  std::string role;  // the role id of a role stem
  Json summary;      // what the writer's finish answered
};

struct PremasterStems {
  std::uint64_t frames = 0;  // the programme length at 48 kHz
  std::vector<PremasterStem> stems;
};

// The names of the script's roles: every element of its "roles" array whose "id" is a text,
// with its "name" when that is a text, else ""; a later element replaces an earlier one.
RoleNames script_role_names(const Json& script);

// The plan with, for a role stem, every other role muted (its own keeps its flag), for the
// bed stem every role muted, and the dialogue stem's flags as they are; only the bed stem
// keeps the bed. Mute flags are only ever set.
MixRenderPlan stem_plan(const MixRenderPlan& plan, const std::optional<std::string>& role,
                        bool bed);

// "roles/" + the id and name cleaned to letters, digits, "-" and single "_", at most 80
// characters + ".wav"; "roles/_.wav" for an empty id.
std::string role_stem_file(const std::string& role, const RoleNames& names);

// Renders the bed stem (only when `bed` is given), the dialogue, then a stem for every
// role that is not muted and owns a clip, each into its own writer. The programme is the
// longest of `min_frames` and the ends of the clips not muted; the bed's own length then
// replaces it. `progress` hears the share of all stems done. The first failure ends it:
// the writer's, render_mix's, or "internal" ("stem of N samples, the programme has M")
// for a stem of another length, whose writer is abandoned. Finished files stay. Under a
// ticket a cancel stops the stem being rendered at its next block: "cancelled".
Result<PremasterStems> render_premaster_stems(const MixRenderPlan& plan,
                                              const std::filesystem::path& processed,
                                              ByteReader* bed, std::int64_t min_frames,
                                              StemTargets& targets,
                                              const std::function<void(double)>& progress,
                                              const JobTicket* ticket = nullptr);

// The manifest entries of the stems paired with the files made, {"file", "kind", "role",
// "peak"}: "role" null but for a role stem's {"id", "name" (null when not named)}.
Json stem_file_entries(const std::vector<PremasterStem>& stems,
                       const std::vector<std::string>& created, const RoleNames& names);

}  // namespace dubdesk
