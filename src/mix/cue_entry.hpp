#pragma once
// Where one entry of processed/cues.json lies: its file in the "processed" folder and its
// start on the 48 kHz timeline.
#include <cstdint>
#include <string>

#include "core/error.hpp"
#include "core/json/json.hpp"

namespace dubdesk {

struct CueEntry {
  std::string file;
  std::int64_t start = 0;  // samples at 48 kHz
};

// The cue's "file" (5 to 80 bytes of ASCII letters, digits, "-", "_" and ".", ending in
// ".wav", not beginning with "." and without "..") and its "startSample" (an integer) moved
// from its "rate" (a positive integer) to 48 kHz, rounded half away from zero and
// saturated. "project.fileInvalid" ("file": "cues.json", "detail": "bad file name");
// "delivery.noSamples" ("file": the cue's file).
Result<CueEntry> cue_entry(const Json& cue);

}  // namespace dubdesk
