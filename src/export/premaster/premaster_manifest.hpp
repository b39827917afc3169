#pragma once
// "manifest.json" of a premaster folder: where it came from, the audio form every WAV
// shares, where the files start on the film's timecode, which files add up to the
// premaster, the silent roles, and what each file holds with its peak.
#include <cstdint>
#include <optional>
#include <string>

#include "core/json/json.hpp"
#include "export/mix_render_plan.hpp"
#include "stems/stems_record.hpp"

namespace dubdesk {

struct PremasterManifest {
  std::string project;
  const MixRenderPlan& plan;  // the plan the stems were rendered from
  std::uint64_t samples = 0;  // the programme length
  std::string timecode;       // of the film's first frame
  Json files;                 // the stems' entries, then the originals'
  Json withheld;              // why the originals are missing, null when delivered
  std::optional<StemsRecord> separation;  // as read before rendering
};

// The document, keys in their fixed order, "created" now.
Json premaster_manifest_value(const PremasterManifest& manifest);

}  // namespace dubdesk
