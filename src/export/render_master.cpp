/*
 * Takes a project from its claim to a stored master: the plan and profile give a fingerprint, and
 * a cached report for it ends the work early. Otherwise the mix is rendered into a temporary
 * folder, a gain is fitted to it, and the export turns both into the master. The steps share the
 * work paths, and the ticket can stop the job on the way.
 */
#include "export/render_master.hpp"

#include <string>
#include <utility>

#include "core/job/job.hpp"
#include "export/delivery_profile.hpp"
#include "export/export_source.hpp"
#include "export/master_cache.hpp"
#include "export/master_export.hpp"
#include "export/master_fingerprint.hpp"
#include "export/master_gain.hpp"
#include "export/master_work.hpp"
#include "export/mix_file.hpp"
#include "export/mix_render_plan.hpp"
#include "export/temp_path.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// The stages the window names: the mix rendered, its level fitted, the master stored.
constexpr std::string_view kMasterMixStage = "mix";
constexpr std::string_view kMasterLevelStage = "level";
constexpr std::string_view kMasterStage = "master";
// The mix fills the progress from 0 to 0.7, so a half-rendered mix reports 0.35.
constexpr double kMixShare = 0.7;
constexpr double kFitted = 0.85;
// In dB: a profile ceiling of -1 makes the limiter work at -1.5.
constexpr double kLimiterBelowCeiling = 0.5;

}  // namespace

Result<Json> render_master(Studio& studio, const Catalogue& catalogue, Emitter& emitter,
                           const JobTicket& ticket, std::string_view id, std::string_view profile_id) {
  auto project = claim_export_project(studio, id);
  if (!project) return Unexpected(std::move(project).error());
  auto chosen = delivery_profile(profile_id);
  if (!chosen) return Unexpected(std::move(chosen).error());
  const DeliveryProfile& profile = chosen->get();
  auto source = open_claimed_source(studio, catalogue, std::move(*project), false);
  if (!source) return Unexpected(std::move(source).error());
  const fs::path& folder = source->folder;
  const MixRenderPlan& plan = source->plan;
  const std::string fingerprint = master_fingerprint(plan, profile);
  // Looked up before the work folder and the job exist, so a hit leaves nothing to remove and
  // reports no progress.
  if (auto cached = find_cached_master(folder, fingerprint)) return std::move(*cached);

  auto made = make_export_work_folder(folder);
  if (!made) return Unexpected(std::move(made).error());
  // Declared before everything that uses the folder, so it is removed on each return below, after
  // the later locals are gone.
  const TempPath work_folder(std::move(*made));
  const MasterWork work = master_work_files(work_folder.path(), source->tool, profile, ticket);
  auto fill = build_room_tone_fill(studio, folder, plan, profile.noise.has_value());
  if (!fill) return Unexpected(std::move(fill).error());

  Job job(emitter, std::string(id), "export", ticket);
  const auto mix_progress = [&job](double share) { job.report(kMasterMixStage, kMixShare * share); };
  const auto mix = render_mix_to_file(studio, folder, plan, *fill, work.mix, mix_progress, ticket);
  if (!mix) return Unexpected(mix.error());
  job.report(kMasterLevelStage, kMixShare);
  const double ceiling = profile.ceiling - kLimiterBelowCeiling;
  const auto gain = fit_master_gain(work, *mix, ceiling);
  // The ticket turns the error into the answer for the job; the same is done for the export below.
  if (!gain) return Unexpected(ticket.failure(gain.error()));
  job.report(kMasterStage, kFitted);
  // Gets the same lowered ceiling that the gain was fitted for; the two must stay equal for the
  // fitted gain to hold.
  auto master = export_master(studio, folder, plan, work, fingerprint, *gain, ceiling);
  if (!master) return Unexpected(ticket.failure(std::move(master).error()));
  return master;
}

}  // namespace dubdesk
