#pragma once
// What a render of a project's mix reads, gathered once: the plan of the clips, the film
// media that carries the bed and its probe, the bed's stream, the programme's length and
// the room tones that can fill the voice's gaps.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "auto/catalogue.hpp"
#include "core/error.hpp"
#include "export/room_tones.hpp"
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
  // Seconds: the probe's duration, else film.json's "frames" / "fps" (when "fps" > 0), else 0.
  double duration = 0;
  std::optional<RoomTones> room;  // none when no room tone is usable
};

// Lenient plans fall back to "picture.mp4" for a recorded original that is gone and plan
// without a probe when the media is no file; strict ones refuse both. The tool's
// remembered start-up error; strict only, "delivery.originalMissing" ("name": the recorded
// path) and "delivery.noVideo"; the probe's failure; the clip plan's failure. The mix given
// replaces the bundle's; the catalogue names the models whose stems count.
Result<MixRenderPlan> mix_render_plan(const Studio& studio, const Catalogue& catalogue,
                                      const std::filesystem::path& folder, const ProjectBundle& bundle,
                                      bool strict, std::optional<Mix> mix);

// Why the separated originals cannot go with the mix: "noBed" unless the film's own sound
// is heard as the bed, else "none" or "stale" by the stems' state; null when they are ready.
Json originals_withheld(const MixRenderPlan& plan);

}  // namespace dubdesk
