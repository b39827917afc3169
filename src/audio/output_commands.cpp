#include "audio/output_commands.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "audio/output.hpp"
#include "audio/output_clips.hpp"
#include "audio/stream_clocks.hpp"
#include "audio_file/parse.hpp"
#include "audio_file/samples.hpp"
#include "core/open_beneath.hpp"
#include "core/unique_fd.hpp"
#include "library/studio.hpp"
#include "mix/bed_audio.hpp"
#include "project/project_dir.hpp"

namespace dubdesk {
namespace {

constexpr std::uint32_t kBufferMs = 400;
// The longest take or guide a play loads (one hour of mono samples at 48 kHz in 24 bits).
constexpr off_t kMaxClipBytes = off_t{3600} * 48000 * 3 + 4096;

std::atomic<std::uint32_t> output_epoch{0};

Result<DevicePtr> find_output(AudioSystem& system, const std::optional<std::string>& label) {
  auto outputs = system.host()->output_devices();
  if (!outputs) {
    return Unexpected(error_new(ErrorCode::AudioDevices).with_detail(outputs.error().text));
  }
  for (const DevicePtr& output : *outputs) {
    if (!label || output->label() == *label) return output;
  }
  return Unexpected(error_new(ErrorCode::AudioStreamStart).with_detail("no such output"));
}

Result<Json> output_open(CommandEnv& env, std::optional<std::string> device,
                         std::optional<std::uint32_t> pair, ChannelArg events, Output& output,
                         AudioSystem& system) {
  auto channel = env.app.channels.find(env.call.window_label, events.id);
  if (!channel) return Unexpected(error_invalid("events: no such channel"));
  auto open = output.open.lock();
  if (!open) return Unexpected(std::move(open.error()));
  (*open)->reset();  // one output at a time: the old one stops first
  auto found = find_output(system, device);
  if (!found) return Unexpected(std::move(found.error()));
  auto config = (*found)->default_output_config();
  if (!config) return Unexpected(error_new(ErrorCode::AudioStreamStart).with_detail(config.error().text));
  if (config->channels == 0) return Unexpected(error_new(ErrorCode::AudioStreamStart).with_detail("no channels"));
  const auto chosen_pair = static_cast<std::uint16_t>(pair.value_or(0));
  if (chosen_pair > 0 && config->channels < 2 * chosen_pair + 2) {
    return Unexpected(error_invalid("pair: the output has too few channels"));
  }
  auto clocks = env.app.state.get<StreamClocks>();
  if (clocks) clocks->set_output(std::nullopt);  // the old output is closed
  OutputSettings settings{config->channels, config->rate, chosen_pair, kBufferMs,
                          output_epoch.fetch_add(1) + 1,
                          [clocks] { return clocks && clocks->separate(); }};
  auto engine = OutputEngine::open(**found, settings, std::move(channel));
  if (!engine) return Unexpected(std::move(engine.error()));
  **open = std::move(*engine);
  if (clocks) clocks->set_output((*found)->clock());
  Json json = Json::object();
  json["epoch"] = settings.epoch;
  json["rate"] = settings.rate;
  json["channels"] = settings.channels;
  json["bufferMs"] = settings.buffer_ms;
  return json;
}

Result<Json> output_close(CommandEnv& env, std::uint32_t epoch, Output& output) {
  auto open = output.open.lock();
  if (!open) return Unexpected(std::move(open.error()));
  if (**open && (**open)->settings().epoch == epoch) {
    (*open)->reset();
    if (auto clocks = env.app.state.get<StreamClocks>()) clocks->set_output(std::nullopt);
  }
  return Json(nullptr);
}

// A take or guide: a mono WAV file beneath the project folder, at the output's rate.
Result<ClipSamples> read_project_wav(const std::filesystem::path& project, const std::string& file,
                                     std::uint32_t rate) {
  const UniqueFd folder(::open(project.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  UniqueFd fd;
  if (folder) fd = open_beneath(folder.get(), file, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > kMaxClipBytes) {
    return Unexpected(error_new(ErrorCode::ProjectFileMissing).with_string("file", file));
  }
  std::vector<std::uint8_t> image(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < image.size()) {
    const ssize_t n = ::read(fd.get(), image.data() + done, image.size() - done);
    if (n <= 0) return Unexpected(error_new(ErrorCode::FileUnreadable).with_string("file", file));
    done += static_cast<std::size_t>(n);
  }
  auto wav = parse_wav(image);
  if (!wav) return Unexpected(std::move(wav.error()));
  if (wav->rate != rate) return Unexpected(error_invalid("clip: at another rate than the output"));
  return ClipSamples{std::make_shared<const std::vector<float>>(wav_samples_f32(image, *wav)), 1, 0};
}

// The bed's frames a cue decodes, from `from` (at most a minute).
std::int64_t bed_first(std::int64_t from) { return std::max<std::int64_t>(0, from); }
std::int64_t bed_len(std::int64_t from, std::int64_t until) {
  return std::min<std::int64_t>(static_cast<std::int64_t>(kMaxBedSpan), until - bed_first(from));
}
// A play that finds no cue of its start decodes two seconds before it answers, and the
// output feeds the rest on: on a busy machine the tool takes seconds for a minute of it, a
// wait the key would hear before the film starts.
constexpr std::int64_t kFirstBedFrames = 2 * 48000;

// The bed from film frame `from` to `until` (where a play starts or an edit finds it), at
// most a minute of it; a longer span is fed on in pieces as it plays, each shaped alike.
Result<ClipSamples> read_bed(const Studio& studio, const std::string& id, std::int64_t from,
                             std::int64_t until, const std::optional<Shape>& shape) {
  const std::int64_t first = bed_first(from);
  const std::int64_t len = bed_len(from, until);
  if (len <= 0) return ClipSamples{std::make_shared<const std::vector<float>>(), 2, first};
  auto bytes = bed_audio(studio, id, first, len, "stereo", shape);
  if (!bytes) return Unexpected(std::move(bytes.error()));
  auto samples = std::make_shared<std::vector<float>>(bytes->size() / sizeof(float));
  std::memcpy(samples->data(), bytes->data(), samples->size() * sizeof(float));
  return ClipSamples{std::move(samples), 2, first};
}

// A project file too long to load whole (the master), from film frame `from` to `until`:
// decoded by the tool to stereo at the bed's rate, the file's first frame on film frame 0.
Result<ClipSamples> read_long_file(const Studio& studio, const std::filesystem::path& path,
                                   std::int64_t from, std::int64_t until) {
  const std::int64_t first = bed_first(from);
  const std::int64_t len = bed_len(from, until);
  if (len <= 0) return ClipSamples{std::make_shared<const std::vector<float>>(), 2, first};
  if (!studio.ffmpeg) return Unexpected(studio.ffmpeg.error());
  auto bytes = decode_bed_span(*studio.ffmpeg, path, 0, first, len, true, false);
  if (!bytes) return Unexpected(std::move(bytes.error()));
  auto samples = std::make_shared<std::vector<float>>(bytes->size() / sizeof(float));
  std::memcpy(samples->data(), bytes->data(), samples->size() * sizeof(float));
  return ClipSamples{std::move(samples), 2, first};
}

// A regular file beneath the project folder, by its path in the project.
Result<std::filesystem::path> project_file(const std::filesystem::path& project, const std::string& file) {
  const UniqueFd folder(::open(project.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  UniqueFd fd;
  if (folder) fd = open_beneath(folder.get(), file, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  struct stat info {};
  if (!fd || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
    return Unexpected(error_new(ErrorCode::ProjectFileMissing).with_string("file", file));
  }
  return project / file;
}

struct PlayInput {
  std::optional<std::string> id;
  std::uint32_t rate;
  std::int64_t from;
  std::int64_t until;
  std::shared_ptr<const Studio> studio;
  BedCue& cue;
};

// Decodes the frames of a sound from film frame `from` to `until`.
using PieceDecoder = std::function<Result<ClipSamples>(std::int64_t from, std::int64_t until)>;

// The one sound of a play that goes on past its first piece (the bed, or a long file) and
// how its further pieces are decoded.
struct FedSound {
  std::size_t index = 0;  // among the play's sounds
  PieceDecoder decode;
};

// `fed`, when given, learns the sound among the clips that is fed on as it plays.
Result<std::vector<MixSound>> read_clips(const std::optional<Json>& clips, const PlayInput& play,
                                         std::optional<FedSound>* fed = nullptr) {
  std::vector<MixSound> sounds;
  if (!clips) return sounds;
  if (!clips->is_array()) return Unexpected(error_invalid("clips: not a list"));
  if (!play.studio) return Unexpected(error_new(ErrorCode::AudioStreamStopped));
  const Studio& studio = *play.studio;
  std::optional<std::filesystem::path> project;
  if (play.id) {
    auto dir = project_dir(studio, *play.id);
    if (!dir) return Unexpected(std::move(dir.error()));
    project = *dir;
  }
  const std::int64_t first = bed_first(play.from);
  const std::int64_t short_until = std::min(play.until, first + kFirstBedFrames);
  std::optional<PieceDecoder> decoder;  // of the clip being read
  const ClipLoader load{
      [&](const std::string& file) -> Result<ClipSamples> {
        if (!project) return Unexpected(error_invalid("clip: a file without a project"));
        return read_project_wav(*project, file, play.rate);
      },
      [&](const std::optional<Shape>& shape) -> Result<ClipSamples> {
        if (!play.id) return Unexpected(error_invalid("clip: the bed without a project"));
        if (play.rate != 48000) return Unexpected(error_invalid("clip: the bed plays at 48000 Hz only"));
        decoder = [studio = play.studio, id = *play.id, shape](std::int64_t from, std::int64_t until) {
          return read_bed(*studio, id, from, until, shape);
        };
        // The cue holds the plain bed only; the stems' blend is decoded for its play.
        if (shape) return (*decoder)(play.from, short_until);
        if (auto cued = play.cue.take(*play.id, first, bed_len(play.from, play.until))) return *cued;
        return play.cue.load(*play.id, first, bed_len(play.from, short_until),
                             [&] { return (*decoder)(play.from, short_until); });
      },
      [&](const std::string& file) -> Result<ClipSamples> {
        if (!project) return Unexpected(error_invalid("clip: a file without a project"));
        if (play.rate != 48000) return Unexpected(error_invalid("clip: a long file plays at 48000 Hz only"));
        auto path = project_file(*project, file);
        if (!path) return Unexpected(std::move(path.error()));
        decoder = [studio = play.studio, path = *path](std::int64_t from, std::int64_t until) {
          return read_long_file(*studio, path, from, until);
        };
        return (*decoder)(play.from, short_until);
      }};
  for (const Json& clip : *clips) {
    decoder.reset();
    auto sound = read_clip(clip, play.rate, load);
    if (!sound) return Unexpected(std::move(sound.error()));
    sounds.push_back(std::move(*sound));
    if (!decoder || !fed) continue;
    if (*fed) return Unexpected(error_invalid("clips: more than one long sound"));
    *fed = FedSound{sounds.size() - 1, std::move(*decoder)};
  }
  return sounds;
}

Result<std::vector<MixBeep>> read_beeps(const std::optional<Json>& beeps, std::uint32_t rate) {
  std::vector<MixBeep> out;
  if (!beeps) return out;
  if (!beeps->is_array()) return Unexpected(error_invalid("beeps: not a list"));
  for (const Json& beep : *beeps) {
    auto read = read_beep(beep, rate);
    if (!read) return Unexpected(std::move(read.error()));
    out.push_back(*read);
  }
  return out;
}

// The rest of the fed sound among `sounds` when the span, up to `until`, goes on past its
// first piece: further pieces, the clip's fade-out moved to the last of them.
std::optional<SoundFeed> sound_feed(std::vector<MixSound>& sounds, std::int64_t until,
                                    std::optional<FedSound> fed) {
  if (!fed) return std::nullopt;
  MixSound& sound = sounds[fed->index];
  const std::int64_t loaded = sound.at + sound.frames();
  if (loaded >= until || sound.frames() == 0) return std::nullopt;
  const std::int64_t fade_out = sound.fade_out;
  sound.fade_out = 0;
  return SoundFeed{sound.key, loaded, sound.gain, sound.pan,
                   [until, fade_out, film = sound.film,
                    decode = std::move(fed->decode)](std::int64_t from, std::int64_t frames) -> Result<MixSound> {
                     auto piece = decode(from, std::min(until, from + frames));
                     if (!piece) return Unexpected(std::move(piece.error()));
                     MixSound next;
                     next.samples = std::move(piece->samples);
                     next.channels = piece->channels;
                     next.at = piece->at;
                     next.film = film;
                     if (next.at + next.frames() >= until) next.fade_out = fade_out;
                     return next;
                   },
                   sound.group, sound.env};
}

std::int64_t film_frame(double seconds, std::uint32_t rate) {
  return static_cast<std::int64_t>(std::llround(seconds * rate));
}

Result<std::uint32_t> open_rate(Output& output, std::optional<std::uint32_t> epoch) {
  auto open = output.open.lock();
  if (!open) return Unexpected(std::move(open.error()));
  if (!**open || (epoch && (**open)->settings().epoch != *epoch)) {
    return Unexpected(error_new(ErrorCode::AudioStreamStopped));
  }
  return (**open)->settings().rate;
}

Result<Json> output_play(CommandEnv& env, std::uint32_t epoch, std::optional<std::string> id, double from,
                         std::optional<double> until, std::optional<Json> clips,
                         std::optional<Json> beeps, std::optional<double> volume,
                         std::optional<bool> mute, std::optional<Json> groups, Output& output,
                         Studio&) {
  auto rate = open_rate(output, epoch);
  if (!rate) return Unexpected(std::move(rate.error()));
  if (!std::isfinite(from) || (until && !(*until > from))) {
    return Unexpected(error_invalid("until: not after from"));
  }
  MixPlan plan;
  plan.rate = *rate;
  plan.from = film_frame(from, *rate);
  plan.until = until && std::isfinite(*until) ? film_frame(*until, *rate) : INT64_MAX;
  plan.film_gain = mute.value_or(false) ? 0.0 : std::clamp(volume.value_or(1.0), 0.0, 1.0);
  if (groups) {
    auto read = read_groups(*groups);
    if (!read) return Unexpected(std::move(read.error()));
    plan.groups = std::move(*read);
  }
  // The files are read before the output is taken, so a long load holds no other command.
  // The feed holds the studio for as long as it loads, whatever ends first.
  std::optional<FedSound> fed;
  auto sounds = read_clips(clips, PlayInput{id, *rate, plan.from, plan.until, env.app.state.get<Studio>(), output.bed_cue},
                           &fed);
  if (!sounds) return Unexpected(std::move(sounds.error()));
  auto mixed_beeps = read_beeps(beeps, *rate);
  if (!mixed_beeps) return Unexpected(std::move(mixed_beeps.error()));
  plan.sounds = std::move(*sounds);
  plan.beeps = std::move(*mixed_beeps);
  auto feed = sound_feed(plan.sounds, plan.until, std::move(fed));
  auto open = output.open.lock();
  if (!open) return Unexpected(std::move(open.error()));
  if (!**open || (**open)->settings().epoch != epoch) return Unexpected(error_new(ErrorCode::AudioStreamStopped));
  auto started = (**open)->play(std::move(plan), std::move(feed));
  if (!started) return Unexpected(std::move(started.error()));
  Json json = Json::object();
  json["token"] = started->token;
  json["host"] = started->host_ms;
  json["frame"] = started->frame;
  return json;
}

// The film's position and span of the play `token`, which a bed added to it loads from.
Result<std::optional<FilmSpan>> play_span(Output& output, std::uint32_t token) {
  auto open = output.open.lock();
  if (!open) return Unexpected(std::move(open.error()));
  if (!**open) return Unexpected(error_new(ErrorCode::AudioStreamStopped));
  return (**open)->film_span(token);
}

Result<Json> output_edit(CommandEnv& env, std::uint32_t token, std::optional<std::string> id,
                         std::optional<Json> add, std::optional<Json> remove,
                         std::optional<Json> gains, std::optional<Json> groups, Output& output,
                         Studio&) {
  auto rate = open_rate(output, std::nullopt);
  if (!rate) return Unexpected(std::move(rate.error()));
  auto span = play_span(output, token);
  if (!span) return Unexpected(std::move(span.error()));
  if (!*span) return Json(false);  // not the current play
  MixEdit edit;
  std::optional<FedSound> fed;
  auto sounds = read_clips(add, PlayInput{id, *rate, (*span)->at, (*span)->until, env.app.state.get<Studio>(), output.bed_cue},
                           &fed);
  if (!sounds) return Unexpected(std::move(sounds.error()));
  edit.add = std::move(*sounds);
  edit.feed = sound_feed(edit.add, (*span)->until, std::move(fed));
  if (remove) {
    if (!remove->is_array()) return Unexpected(error_invalid("remove: not a list"));
    for (const Json& key : *remove) {
      if (!key.is_string()) return Unexpected(error_invalid("remove: not a key"));
      edit.remove.push_back(key.get<std::string>());
    }
  }
  if (gains) {
    if (!gains->is_object()) return Unexpected(error_invalid("gains: not an object"));
    for (const auto& [key, db] : gains->items()) {
      if (!db.is_number()) return Unexpected(error_invalid("gains: not a number"));
      edit.gains[key] = gain_of_db(db.get<double>());
    }
  }
  if (groups) {
    auto read = read_groups(*groups);
    if (!read) return Unexpected(std::move(read.error()));
    edit.groups = std::move(*read);
  }
  auto open = output.open.lock();
  if (!open) return Unexpected(std::move(open.error()));
  return Json(**open && (**open)->edit(token, std::move(edit)));
}

// Decodes the bed of a play to come, so that its start need not wait for the tool.
Result<Json> output_cue(CommandEnv&, std::string id, double from, double until, Output& output,
                        Studio& studio) {
  if (!std::isfinite(from) || !std::isfinite(until) || !(until > from)) {
    return Unexpected(error_invalid("until: not after from"));
  }
  constexpr std::uint32_t kBedRate = 48000;
  const std::int64_t first = film_frame(from, kBedRate);
  const std::int64_t last = film_frame(until, kBedRate);
  auto loaded = output.bed_cue.cue(id, bed_first(first), bed_len(first, last),
                                    [&] { return read_bed(studio, id, first, last, std::nullopt); });
  if (!loaded) return Unexpected(std::move(loaded.error()));
  return Json(loaded->samples->size() / std::max<std::size_t>(loaded->channels, 1));
}

Result<Json> output_stop(CommandEnv&, std::uint32_t token, Output& output) {
  auto open = output.open.lock();
  if (!open) return Unexpected(std::move(open.error()));
  if (**open) (**open)->stop(token);
  return Json(nullptr);
}

}  // namespace

void register_output_commands(CommandTable& table) {
  table.blocking("output_open", output_open, Arg<std::optional<std::string>>{"device"},
                 Arg<std::optional<std::uint32_t>>{"pair"}, Arg<ChannelArg>{"events"},
                 State<Output>{"output"}, State<AudioSystem>{"audio"});
  table.blocking("output_close", output_close, Arg<std::uint32_t>{"epoch"}, State<Output>{"output"});
  table.blocking("output_play", output_play, Arg<std::uint32_t>{"epoch"},
                 Arg<std::optional<std::string>>{"id"}, Arg<double>{"from"},
                 Arg<std::optional<double>>{"until"}, Arg<std::optional<Json>>{"clips"},
                 Arg<std::optional<Json>>{"beeps"}, Arg<std::optional<double>>{"volume"},
                 Arg<std::optional<bool>>{"mute"}, Arg<std::optional<Json>>{"groups"},
                 State<Output>{"output"}, State<Studio>{"studio"});
  table.blocking("output_edit", output_edit, Arg<std::uint32_t>{"token"},
                 Arg<std::optional<std::string>>{"id"}, Arg<std::optional<Json>>{"add"},
                 Arg<std::optional<Json>>{"remove"}, Arg<std::optional<Json>>{"gains"},
                 Arg<std::optional<Json>>{"groups"}, State<Output>{"output"}, State<Studio>{"studio"});
  table.blocking("output_cue", output_cue, Arg<std::string>{"id"}, Arg<double>{"from"},
                 Arg<double>{"until"}, State<Output>{"output"}, State<Studio>{"studio"});
  table.blocking("output_stop", output_stop, Arg<std::uint32_t>{"token"}, State<Output>{"output"});
}

}  // namespace dubdesk
