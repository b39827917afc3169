#pragma once
// The master put into the project: the limited float master dithered to 24-bit PCM,
// measured and checked, its limiter's activity, and its report, both named by the master's
// fingerprint in the project's "master" folder, whose other files then go.
#include <filesystem>
#include <string_view>

#include "core/error.hpp"
#include "core/json/json.hpp"
#include "export/master_checks.hpp"
#include "export/master_work.hpp"
#include "export/mix_render_plan.hpp"
#include "library/studio.hpp"

namespace dubdesk {

// Room tone is judged where the profile limits the noise floor and no bed is heard under
// the voice: present when the plan has a usable room tone.
RoomToneState room_tone_state(const DeliveryProfile& profile, const MixRenderPlan& plan);

// The dither's filter: half a 24-bit step of offset, then triangular dither to 24 bits.
std::string dither_chain();

// In this order: the dither of the work master into "<fingerprint>.next.wav"; the work
// master's loudness and the profile's checks (the float master, not the dithered file);
// the limiter's activity (none for a profile measured by nothing); the report; the
// rename to "<fingerprint>.wav"; the report written as "<fingerprint>.json"; every other
// file of the folder removed (failures passed over, a folder stays). Any failure before
// the rename leaves the folder as it was. The tool's start-up error; "folder.unwritable"
// ("folder", "detail"); the tool's, the measurement's and the checks' errors;
// "file.writeFailed" ("file", "detail") for the rename; "io" ("detail") when the folder
// cannot be listed after the master went in.
Result<Json> export_master(const Studio& studio, const std::filesystem::path& project,
                           const MixRenderPlan& plan, const MasterWork& work,
                           std::string_view fingerprint, double gain_db, double ceiling_db);

}  // namespace dubdesk
