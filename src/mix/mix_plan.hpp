#pragma once
// The plan of a project's mix, made without touching any audio: which processed cues go on
// the timeline, where and how loud, with which lanes and fades, which are out of date, what
// the bed does, and the fingerprint of everything that changes the rendered sound.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "mix/mix_document.hpp"
#include "mix/mix_manifest.hpp"
#include "stems/stems_state.hpp"

namespace dubdesk {

struct PlanInputs {
  std::optional<std::string> bed_key;      // none when the project has no bed source
  std::optional<std::string> stems_model;  // the stems record's "model"
  const Json& script;
  const Json& session;
  const Json& cues;  // processed/cues.json, {} when there is none
  const Json& film;
  const std::unordered_map<std::string, std::string>& cue_keys;  // line id -> cue key
  std::filesystem::path processed;  // the folder of the cue files
  double fps = 24;
  SeparationState stems = SeparationState::None;
};

// Places the cues of a checked mix. Reads the headers of the cue files and nothing else.
// "project.fileInvalid" ("file": "cues.json", "detail": "bad file name"),
// "delivery.noSamples" and "delivery.stemMissing" ("file": the cue's file) for a placed
// cue; "internal" ("line level") for a gain that is no number.
Result<MixManifest> plan_mix_clips(const PlanInputs& inputs, const Mix& mix);

// "stereo" or "mono"; a text or null.
Json layout_value(Layout layout);
Json string_or_null(const std::optional<std::string>& text);

}  // namespace dubdesk
