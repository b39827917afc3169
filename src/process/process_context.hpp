#pragma once
// The per-recipe state of a processing run or preview: the tool, a private work folder
// inside "processed", the recipe and the room tone of the line being rendered. Every
// render of a take starts from the denoise render made here.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "core/job/job_ticket.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/filter_forms.hpp"
#include "render/render_plan.hpp"
#include "process/voice_recipe.hpp"

namespace dubdesk {

struct Studio;

struct RoomToneLevel {
  std::filesystem::path excerpt;  // 3 s, 48 kHz mono float, in the work folder
  double level = -90;             // RMS, dBFS
};

// The excerpt of a room tone always has this many samples: 3 s at 48 kHz.
inline constexpr int kRoomToneSamples = 144000;

// The delays of the noise reducers at 48 kHz, which the denoise text pads and trims away
// (measured on the tool: a click comes out where it went in).
inline constexpr long long kRnnDelay = 480;
inline constexpr long long kFftDelay = 1200;

struct ProcessContext {
  ProcessContext() = default;
  ProcessContext(const ProcessContext&) = delete;
  ProcessContext& operator=(const ProcessContext&) = delete;
  // Removes the work folder with everything in it.
  ~ProcessContext();

  // A run of the tool under the context's ticket, if it has one.
  FfmpegRun run(Args args) const;
  // The same for render plans; the context must outlive it.
  RenderRunner runner() const;

  std::filesystem::path tool;
  std::filesystem::path tool_folder;
  std::filesystem::path work_folder;
  Recipe recipe;
  FilterForms forms;
  std::optional<RoomToneLevel> room_tone;
  std::map<std::filesystem::path, std::optional<RoomToneLevel>> level_cache;
  std::optional<JobTicket> ticket;
};

// Appends its lines to `log`. "ffmpeg.missing" as the studio keeps it, "process.noRnnoise"
// for a neural mode without its model file, "io" when the work folder cannot be made, or
// the error of the room tone's excerpt.
Result<std::unique_ptr<ProcessContext>> open_process_context(
    const Studio& studio, const std::filesystem::path& project, const Recipe& recipe,
    std::optional<JobTicket> ticket, std::vector<std::string>& log);

// A context for one line rendered beside others: the tool, recipe and forms of `shared`,
// the room tone given, and its own work folder `name` inside the shared one, removed with
// it. "io" when the folder cannot be made.
Result<std::unique_ptr<ProcessContext>> line_context(const ProcessContext& shared,
                                                     std::optional<RoomToneLevel> room_tone,
                                                     const std::string& name);

// The room tone of the next line: the file's level, measured once per context; none when
// the file does not exist.
Status select_room_tone(ProcessContext& context, const std::filesystem::path& room_tone);

Result<std::optional<RoomToneLevel>> measure_room_tone(const ProcessContext& context,
                                                        const std::filesystem::path& room_tone);

// The noise reducer's text around the caller's middle text, with the pad and trim that keep
// the take's timing; `lead` samples of room tone before the take are trimmed too.
std::string denoise_filter(const Recipe& recipe, const std::string& floor,
                           const std::string& middle, long long lead);

// The take at 48 kHz mono, normalised towards -23 LUFS, through the noise reducer and then
// `tail`, written as 32-bit float WAV. Answers the gain it applied, in dB.
Result<double> render_denoised(const ProcessContext& context, const std::filesystem::path& input,
                               const std::filesystem::path& output, const std::string& tail);

}  // namespace dubdesk
