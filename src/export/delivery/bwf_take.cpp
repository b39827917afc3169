/*
 * Writes one voice clip as a broadcast-wave file in one of two ways. write_bwf_take makes the
 * folder and reads the input whole; when own_form_samples recognizes its form, the samples are
 * copied behind a new head in process, otherwise bwf_take_args builds the tool's command line.
 * Both ways cut the part before the film and fill the bext fields by the same rules, so a change
 * to one has to be made in the other too.
 */
#include "export/delivery/bwf_take.hpp"

#include <algorithm>
#include <span>
#include <system_error>
#include <utility>

#include "audio_file/bext.hpp"
#include "audio_file/parse.hpp"
#include "core/files.hpp"

namespace dubdesk {

namespace fs = std::filesystem;

namespace {

// The tool's arguments spell the same rate as text, so the two have to change together.
constexpr std::uint32_t kBwfRate = 48000;
constexpr std::size_t kBwfFrameBytes = 3;

// A start before the film counts as 0, because the samples before it are cut off. With an
// origin_offset of 172800000 (one hour), a start of 48000 gives 172848000 and a start of -500
// gives 172800000.
std::uint64_t time_reference(const BwfSettings& settings, std::int64_t start) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(start, 0) + settings.origin_offset);
}

AppError write_failed(const fs::path& output, std::string detail) {
  return error_new(ErrorCode::FileWriteFailed)
      .with_string("file", output.generic_string())
      .with_detail(detail);
}

// The samples of a 48 kHz mono 24-bit PCM file, or none for any other content.
std::optional<std::string_view> own_form_samples(const std::string& image) {
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(image.data()), image.size());
  const auto info = parse_wav(bytes);
  if (!info || info->rate != kBwfRate || info->block_align != kBwfFrameBytes) return std::nullopt;
  // The view points into `image`, which has to stay alive and unchanged while the samples are
  // used.
  return std::string_view(image).substr(info->data_start, info->data_end - info->data_start);
}

Status write_in_process(const BwfSettings& settings, std::string_view samples,
                        const fs::path& target, const fs::path& output, std::int64_t start,
                        std::string description) {
  if (start < 0) {
    // Adding 1 before negating keeps the smallest 64-bit value from overflowing: for -500 this is
    // 499 + 1 = 500.
    const auto cut = static_cast<std::uint64_t>(-(start + 1)) + 1;
    const std::uint64_t frames = samples.size() / kBwfFrameBytes;
    // A clip that ends before the film begins loses all its frames; a longer cut would run past
    // the end of the view. With 300 frames and a cut of 500, 900 bytes go.
    samples.remove_prefix(static_cast<std::size_t>(std::min(cut, frames)) * kBwfFrameBytes);
  }
  // WAV sizes are 32-bit numbers; 1024 bytes are kept back for what is written around the samples,
  // and the cast below cannot truncate.
  if (samples.size() > 0xffffffffu - 1024) return Unexpected(write_failed(output, "too long for a WAV"));
  // Characters 0 to 9 of `created` are the date and 11 to 18 the time; a stamp with nothing after
  // character 10 gives an empty time.
  const BextFields bext{std::move(description), std::string(kBwfOriginator),
                        settings.originator_reference, settings.created.substr(0, 10),
                        settings.created.size() > 11 ? settings.created.substr(11, 8) : "",
                        time_reference(settings, start)};
  std::string file = bwf24_head(kBwfRate, static_cast<std::uint32_t>(samples.size()), bext);
  file += samples;
  // RIFF chunks are padded to an even length, but the pad byte is not counted in the chunk's size,
  // so the head is built from the size before it. Five frames are 15 bytes and get one.
  if (samples.size() & 1u) file.push_back('\0');
  if (auto written = write_file_atomic(target, file); !written) {
    return Unexpected(write_failed(output, error_detail(written.error())));
  }
  return {};
}

}  // namespace

Args bwf_take_args(const BwfSettings& settings, const fs::path& input, const fs::path& output,
                   std::int64_t start, const std::string& description) {
  Args args = {"-y", "-v", "error", "-i", input.string(), "-map_metadata", "-1"};
  if (start < 0) {
    const auto cut = static_cast<std::uint64_t>(-(start + 1)) + 1;
    // The cut is counted in 48 kHz samples, so resampling must come before atrim; the other way
    // round, a 24 kHz input would lose twice the time.
    args.insert(args.end(), {"-af", "aresample=48000,atrim=start_sample=" + std::to_string(cut)});
  }
  args.insert(args.end(), {"-ar", "48000", "-ac", "1", "-c:a", "pcm_s24le", "-write_bext", "1"});
  const std::string& created = settings.created;
  args.insert(args.end(),
              {"-metadata", "time_reference=" + std::to_string(time_reference(settings, start)),
               "-metadata", "description=" + description, "-metadata",
               "originator=" + std::string(kBwfOriginator), "-metadata",
               "originator_reference=" + settings.originator_reference, "-metadata",
               "origination_date=" + created.substr(0, 10), "-metadata",
               "origination_time=" + (created.size() > 11 ? created.substr(11, 8) : "")});
  args.push_back((settings.staging / output).string());
  return args;
}

Status write_bwf_take(const BwfSettings& settings, const fs::path& input, const fs::path& output,
                      std::int64_t start, std::string description) {
  const fs::path target = settings.staging / output;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return Unexpected(write_failed(output, ec.message()));
  // A missing or unreadable input is left to the tool, whose message names the cause.
  if (auto image = read_file_bytes(input); image && *image) {
    if (auto samples = own_form_samples(**image)) {
      return write_in_process(settings, *samples, target, output, start, std::move(description));
    }
  }
  // `description` is still whole here: it is moved only on the branch that returns above.
  auto ran = FfmpegRun(settings.ffmpeg, bwf_take_args(settings, input, output, start, description)).run();
  if (!ran) return Unexpected(std::move(ran.error()).with_string("file", output.generic_string()));
  return {};
}

}  // namespace dubdesk
