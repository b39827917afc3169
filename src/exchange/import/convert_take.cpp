#include "exchange/import/convert_take.hpp"

#include <utility>

#include "core/files.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "takes/store_take.hpp"

namespace dubdesk {
namespace fs = std::filesystem;
namespace {

// Removes the tool's output file whatever happens to the conversion.
struct ConvertOutput {
  fs::path path;
  ~ConvertOutput() { discard_path(path); }
};

AppError convert_failed(const fs::path& source, const AppError& cause) {
  return error_new(ErrorCode::ExchangeConvert)
      .with_string("file", file_name_text(source))
      .with_detail(cause);
}

}  // namespace

Result<std::string> convert_take_file(const Result<fs::path>& ffmpeg, const fs::path& source,
                                      const fs::path& takes, const fs::path& input) {
  if (!ffmpeg) return Unexpected(ffmpeg.error());
  auto temp = create_temp_file(takes, "convert");
  if (!temp) return Unexpected(error_io(temp.error()));
  const ConvertOutput output{std::move(temp->path)};
  temp->file.reset();
  // "-fs" stops the tool one byte past the largest take, so a long source cannot fill the
  // disk with a file that staging would refuse anyway.
  const Args args = {"-y",  "-v",        "error", "-i",        input.string(),
                     "-map", "0:a:0",    "-ac",   "1",         "-ar",
                     "48000", "-c:a",    "pcm_s24le", "-f",    "wav",
                     "-fs", std::to_string(kLargestTakeWav + 1), output.path.string()};
  if (auto ran = FfmpegRun(*ffmpeg, args).run(); !ran) return Unexpected(convert_failed(source, ran.error()));
  auto bytes = read_existing_file(output.path, ReadLimit{kLargestTakeWav, error_new(ErrorCode::TakeTooBig)});
  if (!bytes) {
    if (bytes.error().code == ErrorCode::TakeTooBig) return Unexpected(std::move(bytes).error());
    return Unexpected(convert_failed(source, bytes.error()));
  }
  return std::move(*bytes);
}

}  // namespace dubdesk
