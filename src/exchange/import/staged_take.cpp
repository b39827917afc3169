/*
 * Turns the WAV bytes of a take into a file in the takes folder with finished metadata, and ties
 * that file's life to the StagedTake that holds its path. A path that is not empty means the file
 * is still this object's to discard; a move hands the path on, and committed() clears it. Writing
 * is the last step that can fail, so the checks before it have no file to clean up.
 */
#include "exchange/import/staged_take.hpp"

#include <span>
#include <utility>

#include "audio_file/parse.hpp"
#include "audio_file/samples.hpp"
#include "core/digest.hpp"
#include "core/files.hpp"
#include "takes/measure_qc.hpp"
#include "takes/put_take.hpp"
#include "takes/store_take.hpp"
#include "takes/take_meta_checks.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

StagedTake::StagedTake(TakeMeta meta, fs::path staged, std::string line, double seconds, bool chosen)
    : meta(std::move(meta)), line(std::move(line)), seconds(seconds), chosen(chosen), staged_(std::move(staged)) {}

// The path is exchanged for an empty one, as a path that was merely moved from has no guaranteed
// value, and the old object's destructor could then discard the file the new one owns.
StagedTake::StagedTake(StagedTake&& other) noexcept
    : meta(std::move(other.meta)),
      line(std::move(other.line)),
      seconds(other.seconds),
      chosen(other.chosen),
      staged_(std::exchange(other.staged_, fs::path())) {}

StagedTake& StagedTake::operator=(StagedTake&& other) noexcept {
  if (this != &other) {
    // The file held until now was never committed, so it goes before its path is overwritten.
    if (!staged_.empty()) discard_path(staged_);
    meta = std::move(other.meta);
    line = std::move(other.line);
    seconds = other.seconds;
    chosen = other.chosen;
    staged_ = std::exchange(other.staged_, fs::path());
  }
  return *this;
}

StagedTake::~StagedTake() {
  if (!staged_.empty()) discard_path(staged_);
}

Result<StagedTake> stage_take(const fs::path& takes, const std::string& line, TakeMeta meta,
                              std::string bytes, bool chosen) {
  if (bytes.size() > kLargestTakeWav) return Unexpected(error_new(ErrorCode::TakeTooBig));
  const auto image = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  auto info = parse_wav(image);
  if (!info) return Unexpected(std::move(info).error());
  meta.rate = info->rate;
  // The digest covers the whole file, header included, not just the samples.
  meta.digest = sha1_hex(bytes);
  meta.qc = measure_qc(wav_samples_f32(image, *info), info->rate);
  if (auto checked = validate_take_meta(meta, line); !checked) return Unexpected(std::move(checked).error());
  auto staged = save_incoming(takes, bytes);
  if (!staged) return Unexpected(std::move(staged).error());
  return StagedTake(std::move(meta), std::move(*staged), line, round_to_millisecond(info->seconds), chosen);
}

}  // namespace dubdesk
