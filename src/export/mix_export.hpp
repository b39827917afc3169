#pragma once
// The mix saved as one file: mastered to a delivery profile (the stored master of the same
// fingerprint when there is one), encoded as WAV, MP3 or an MP4 under the film's picture
// into a hidden file beside the chosen one, measured, re-mastered once when the encode
// pushed the true peak over the ceiling, checked, and put in place only while the project
// is still what was rendered.
#include <filesystem>
#include <string>
#include <string_view>

#include "auto/catalogue.hpp"
#include "core/command/arg_decode.hpp"
#include "core/error.hpp"
#include "core/job/job_ticket.hpp"
#include "core/host/dialogs.hpp"
#include "core/host/emitter.hpp"
#include "core/json/json.hpp"
#include "library/studio.hpp"

namespace dubdesk {

struct MixOptions {
  std::string profile;
  std::string format;  // judged by the export, which refuses an unknown one before its dialog
};

// Both keys texts, no other key.
Decoded<MixOptions> mix_options_from_value(const Json& value);

template <>
struct ArgDecoder<MixOptions> {
  static constexpr std::string_view kType = "MixExportOptions";
  static Decoded<MixOptions> decode(const Json& value) { return mix_options_from_value(value); }
};

// Exports into the output named by the chosen path: {"file", "profile", "spec",
// "fingerprint", "checks"}. In the order met: project_dir's and the claim's errors, the
// tool's remembered error, an unknown profile, the recovery's, the documents' and the plan's
// (strict for an MP4), the output's refusals (check_mix_output), "folder.unwritable", the
// render's, the fit's and export_master's, the encode's, "mix.unmeasured" ("detail"),
// "mix.failedChecks" ("checks") and the commit's ("mix.stale", "file.busy",
// "file.writeFailed"). On every path the hidden file and the work folder go and the claim
// ends; the file at the output stays as it was unless the export succeeded.
Result<Json> mix_export(Studio& studio, const Catalogue& catalogue, Emitter& emitter,
                        const JobTicket& ticket, const std::string& id, const MixOptions& options,
                        const std::filesystem::path& chosen);

// "request.invalid" "unknown file format" before any dialog, then a bad title; null when the
// save dialog is cancelled; else mix_export into the chosen file.
Result<Json> export_mix(Studio& studio, const Catalogue& catalogue, Dialogs& dialogs,
                        Emitter& emitter, const JobTicket& ticket, const std::string& id, const MixOptions& options,
                        std::string title);

}  // namespace dubdesk
