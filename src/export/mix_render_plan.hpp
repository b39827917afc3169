#pragma once
// What a render of a project's mix reads, gathered once: the plan of the clips, the film
// media that carries the bed and its probe, and the bed's stream.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "auto/catalogue.hpp"
#include "core/error.hpp"
#include "ffmpeg/probe.hpp"
#include "library/studio.hpp"
#include "mix/mix_document.hpp"
#include "mix/mix_manifest.hpp"
#include "session/project_bundle.hpp"

namespace dubdesk {

struct MixRenderPlan {
  MixManifest clips;
  std::filesystem::path media;  // the original film when found, else "picture.mp4"
  std::optional<Probe> probe;   // none when `media` is no regular file
  std::uint32_t bed_track = 0;  // the bed's audio stream in `media`
};

// The tool's remembered start-up error; the probe's failure; the plan's failure. The mix
// given replaces the bundle's; the catalogue names the models whose stems count.
Result<MixRenderPlan> mix_render_plan(const Studio& studio, const Catalogue& catalogue,
                                      const std::filesystem::path& folder, ProjectBundle bundle,
                                      std::optional<Mix> mix);

}  // namespace dubdesk
