/*
 * Prepares what the renders of a processing job share: the tool, its filter forms, the recipe, a
 * private work folder and the measured room tone. open_process_context builds the job's context,
 * and line_context derives one for each line with a subfolder of its own. measure_room_tone makes
 * an excerpt and its level, which render_denoised uses to set the noise floor and to let the
 * denoiser learn the noise. The excerpts lie in the work folder, which a context deletes when it
 * is destroyed, so the shared context must outlive the lines that use its room tone.
 */
#include "process/process_context.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <system_error>

#include "ffmpeg/loudness.hpp"
#include "ffmpeg/number_text.hpp"
#include "core/utf8_text.hpp"
#include "library/studio.hpp"
#include "ffmpeg/filter_number.hpp"
#include "process/folder_counter.hpp"
#include "process/voice_chain.hpp"

namespace dubdesk {

namespace {

// Indexed by the number of the mode, so the order has to match the enumeration's.
constexpr std::string_view kModeNames[] = {"room", "rnn", "both", "off"};

bool uses_rnn(NoiseMode mode) { return mode == NoiseMode::Rnn || mode == NoiseMode::Both; }
bool uses_room(NoiseMode mode) { return mode == NoiseMode::Room || mode == NoiseMode::Both; }

// A bare file name, looked up in the tool folder; the denoising render runs with that folder set.
std::string model_file(const Recipe& recipe) {
  return recipe.model == NoiseModel::Bd ? "bd.rnnn" : "sh.rnnn";
}

// The RMS level that astats prints first, or -90.
double printed_rms_level(std::string_view errors) {
  constexpr std::string_view kMarker = "RMS level dB:";
  const auto at = errors.find(kMarker);
  if (at == std::string_view::npos) return -90;
  std::string_view rest = errors.substr(at + kMarker.size());
  // The value ends at the line break or at the next marker, whichever comes first.
  rest = rest.substr(0, std::min(rest.find('\n'), rest.find(kMarker)));
  const auto value = read_float(trim_white_space(rest));
  // Digital silence is printed as minus infinity, which becomes -90 so that the arithmetic on the
  // level stays finite.
  return value && std::isfinite(*value) ? *value : -90;
}

}  // namespace

ProcessContext::~ProcessContext() {
  // A context that never got a folder has nothing to delete.
  if (work_folder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(work_folder, ignored);
}

FfmpegRun ProcessContext::run(Args args) const {
  FfmpegRun run(tool, std::move(args));
  if (ticket) run.under(*ticket);
  return run;
}

RenderRunner ProcessContext::runner() const {
  // The runner keeps a pointer to this context and must not be used after the context is gone.
  return [this](Args args) { return run(std::move(args)); };
}

Result<std::unique_ptr<ProcessContext>> open_process_context(
    const Studio& studio, const std::filesystem::path& project, const Recipe& recipe,
    std::optional<JobTicket> ticket, std::vector<std::string>& log) {
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  std::error_code ec;
  // The model file is looked for only when the mode uses it, and before any folder is made.
  if (uses_rnn(recipe.mode) &&
      !std::filesystem::is_regular_file(studio.tool_folder / model_file(recipe), ec)) {
    return Unexpected(error_new(ErrorCode::ProcessNoRnnoise));
  }
  // The process id separates running programs and the counter separates contexts within one.
  const auto work = project / "processed" /
                    (".work-" + std::to_string(::getpid()) + "-" +
                     std::to_string(next_folder_number()));
  // A process id can come round again, so a folder left by an earlier run is cleared first.
  std::filesystem::remove_all(work, ec);
  if (std::filesystem::create_directories(work, ec); ec) return Unexpected(error_io(ec));

  // From here on the context owns the folder, so each early return below removes it.
  auto context = std::make_unique<ProcessContext>();
  context->tool = *studio.ffmpeg;
  context->tool_folder = studio.tool_folder;
  context->work_folder = work;
  context->recipe = recipe;
  context->forms = probe_filter_forms(context->tool);
  context->ticket = std::move(ticket);

  const auto project_tone = project / "room-tone.wav";
  // Measuring runs the tool and writes into the work folder, so the fields above must be set by
  // now.
  auto level = measure_room_tone(*context, project_tone);
  if (!level) return Unexpected(std::move(level.error()));
  if (*level) {
    log.push_back("room tone: RMS " + filter_number((*level)->level, 1) + " dBFS");
  } else if (uses_room(recipe.mode)) {
    log.push_back("no room tone: the denoiser works from a generic floor (record 10 s of silence)");
  }
  // A missing room tone is stored as well, so select_room_tone does not look for it again.
  context->level_cache.emplace(project_tone, *level);
  context->room_tone = *level;
  log.push_back("modules: noise=" + std::string(kModeNames[static_cast<int>(recipe.mode)]) +
                " \u00b7 " + voice_chain_filter(recipe, 1, {}, {}, context->forms));
  return context;
}

// Copies the shared settings but starts with an empty level cache. The name must be unique among
// the lines running at once, because an existing folder of that name is deleted.
Result<std::unique_ptr<ProcessContext>> line_context(const ProcessContext& shared,
                                                     std::optional<RoomToneLevel> room_tone,
                                                     const std::string& name) {
  const auto work = shared.work_folder / name;
  std::error_code ec;
  std::filesystem::remove_all(work, ec);
  if (std::filesystem::create_directories(work, ec); ec) return Unexpected(error_io(ec));
  auto context = std::make_unique<ProcessContext>();
  context->tool = shared.tool;
  context->tool_folder = shared.tool_folder;
  context->work_folder = work;
  context->recipe = shared.recipe;
  context->forms = shared.forms;
  context->room_tone = std::move(room_tone);
  context->ticket = shared.ticket;
  return context;
}

Result<std::optional<RoomToneLevel>> measure_room_tone(const ProcessContext& context,
                                                        const std::filesystem::path& room_tone) {
  std::error_code ec;
  if (!std::filesystem::exists(room_tone, ec)) return std::optional<RoomToneLevel>();
  // Numbered by the cache's size. The callers add an entry after each measurement, so the next
  // excerpt gets a new name and does not overwrite one still in use.
  const auto excerpt =
      context.work_folder / ("room-" + std::to_string(context.level_cache.size()) + ".wav");
  // Padding and then trimming to this count gives each excerpt the same exact length, even from a
  // short recording. render_denoised later cuts that many samples off again, so a different length
  // would shift the take.
  const std::string samples = std::to_string(kRoomToneSamples);
  const auto cut = context
                       .run({"-y", "-ss", "0.5", "-t", "3", "-i", room_tone.string(), "-ac", "1",
                             "-ar", "48000", "-af",
                             FilterChain(Filter("aresample").arg("48000"))
                                 .then(Filter("apad").set("whole_len", samples))
                                 .then(Filter("atrim").set("end_sample", samples))
                                 .text(),
                             "-c:a", "pcm_f32le", excerpt.string()})
                       .run();
  if (!cut) return Unexpected(cut.error());
  const auto stats =
      FfmpegRun(context.tool,
                {"-i", excerpt.string(), "-af",
                 Filter("astats").set("measure_overall", "RMS_level").set("measure_perchannel", "0").text(),
                 "-f", "null", "-"})
          .run();
  // A failed level measurement is no error: the excerpt is kept with a level of -90.
  return std::optional<RoomToneLevel>(
      RoomToneLevel{excerpt, stats ? printed_rms_level(*stats) : -90});
}

// Sets the room tone of the renders that follow, measuring each path once. After a failed
// measurement the previous tone stays selected.
Status select_room_tone(ProcessContext& context, const std::filesystem::path& room_tone) {
  const auto cached = context.level_cache.find(room_tone);
  if (cached != context.level_cache.end()) {
    context.room_tone = cached->second;
    return {};
  }
  auto level = measure_room_tone(context, room_tone);
  if (!level) return Unexpected(std::move(level.error()));
  context.level_cache.emplace(room_tone, *level);
  context.room_tone = *level;
  return {};
}

std::string denoise_filter(const Recipe& recipe, const std::string& floor,
                           const std::string& middle, long long lead) {
  // The denoisers put their output out late by a fixed number of samples. That much silence is
  // added at the end, so the last of the take comes through before the same amount is cut from the
  // front.
  const long long pad = recipe.mode == NoiseMode::Rnn    ? kRnnDelay
                        : recipe.mode == NoiseMode::Room ? kFftDelay
                        : recipe.mode == NoiseMode::Both ? kRnnDelay + kFftDelay
                                                         : 0;
  FilterChain before;
  if (pad > 0) before.then(Filter("apad").set("pad_len", std::to_string(pad)));
  if (uses_rnn(recipe.mode)) {
    before.then(Filter("arnndn").set("m", model_file(recipe)).set("mix", filter_number(recipe.amount / 100, 2)));
  }
  FilterChain after;
  if (uses_room(recipe.mode)) {
    // An amount of 50 gives 15 dB of reduction. In the mode with both denoisers it is halved to
    // 7.5, as the first one has already lowered the noise.
    const double nr = recipe.amount * 0.18 + 6;
    after.then(Filter("afftdn")
                   .set("nr", filter_number(recipe.mode == NoiseMode::Both ? nr * 0.5 : nr, 1))
                   .set("nf", floor)
                   .set("gs", "8"));
  }
  // Removes the leading room tone and the delay in one cut, so the result starts with the take's
  // first sample.
  if (lead + pad > 0) {
    after.then(Filter("atrim").set("start_sample", std::to_string(lead + pad)))
        .then(Filter("asetpts").arg("PTS-STARTPTS"));
  }
  // Each part ends in a comma, so that the caller's tail follows directly.
  const auto open_ended = [](const FilterChain& chain) { return chain.empty() ? "" : chain.text() + ","; };
  return open_ended(before) + middle + open_ended(after);
}

// Returns the gain applied before denoising. The tail is appended to the denoising filters and
// runs in the same render.
Result<double> render_denoised(const ProcessContext& context, const std::filesystem::path& input,
                               const std::filesystem::path& output, const std::string& tail) {
  const auto lufs = measure_lufs(context.tool, input);
  // Aims at -23 LUFS within 24 dB either way: -30 gives +7, and -60 would need +37 but gets +24. A
  // take that cannot be measured is left as it is.
  const double gain = lufs ? round_half_up(std::clamp(-23 - *lufs, -24.0, 24.0), 2) : 0;
  // The gain raises the noise along with the voice, so the floor moves with it. A room tone at -62
  // dB with a gain of 7 gives -52.
  const std::string floor =
      context.room_tone
          ? filter_number(std::clamp(context.room_tone->level + gain + 3, -80.0, -20.0), 1)
          : "-50";
  // The take at 48 kHz mono, after 3 s of room tone when the denoiser learns from it.
  const FilterChain mono = FilterChain(Filter("aresample").arg("48000"))
                               .then(Filter("aformat").set("channel_layouts", "mono"));
  // Learning needs both a recording and the denoiser that can use it; otherwise the take goes in
  // alone with no lead to cut.
  const bool learns = context.room_tone && uses_room(context.recipe.mode);
  RenderPlan plan;
  // The excerpt has to come first, since the commands below start and stop the learning by time
  // from the beginning. It stops at 2.9 s, before the take begins.
  if (learns) plan.sources.push_back({context.room_tone->excerpt});
  plan.sources.push_back({input, {}, mono});
  const std::string denoise =
      learns ? denoise_filter(context.recipe, floor,
                              "asendcmd=c='0.0 afftdn sn start',asendcmd=c='2.9 afftdn sn stop',",
                              kRoomToneSamples)
             : denoise_filter(context.recipe, floor, "", 0);
  plan.stages = {GainStage{gain}, FilterStage{FilterChain().then_built(denoise + tail)}};
  // Lets the model's bare file name in the filter be found.
  plan.folder = context.tool_folder;
  if (auto done = render_to_file(plan, {output}, context.runner()); !done) {
    return Unexpected(done.error());
  }
  return gain;
}

}  // namespace dubdesk
