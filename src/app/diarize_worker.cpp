#include "app/diarize_worker.hpp"

#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <system_error>

#include "core/error.hpp"
#include "core/json/number.hpp"
#include "infer/diarization.hpp"
#include "infer/sherpa_diarization.hpp"

namespace dubdesk {
namespace {

static_assert(std::endian::native == std::endian::little, "samples arrive little-endian");

constexpr std::size_t kChunkSamples = 16000;  // 64000 bytes per read

struct Request {
  std::string segmentation_model;
  std::string embedding_model;
  std::int32_t num_clusters = -1;
};

// An optional sign, then one or more decimal digits, within the 32-bit range.
std::optional<std::int32_t> parse_voices(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  std::int64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > std::int64_t{1} << 31) return std::nullopt;
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

Result<Request> parse_request(const std::vector<std::string_view>& args) {
  if (args.size() != 3) return Unexpected(error_internal("unknown arguments"));
  const std::optional<std::int32_t> voices = parse_voices(args[2]);
  if (!voices) return Unexpected(error_internal("unknown number of voices"));
  return Request{std::string(args[0]), std::string(args[1]), *voices >= 1 ? *voices : -1};
}

AppError last_read_error() { return error_io(std::error_code(errno, std::system_category())); }

// Reads exactly bytes.size() bytes; the end of input before that is a failure.
Status read_exact(int fd, std::span<char> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::read(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Unexpected(last_read_error());
    if (n == 0) return Unexpected(error_new(ErrorCode::Io).with_detail("failed to fill whole buffer"));
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

// Every sample until the end of input. A sample split across two reads is completed by
// reading exactly its missing bytes, so no byte is lost at a chunk boundary.
Result<std::vector<float>> read_samples(int fd) {
  std::vector<float> samples;
  std::vector<float> chunk(kChunkSamples);
  char* const bytes = reinterpret_cast<char*>(chunk.data());
  for (;;) {
    const ssize_t n = ::read(fd, bytes, chunk.size() * sizeof(float));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Unexpected(last_read_error());
    if (n == 0) return samples;
    const std::size_t whole = static_cast<std::size_t>(n) / sizeof(float);
    const std::size_t rest = static_cast<std::size_t>(n) % sizeof(float);
    samples.insert(samples.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(whole));
    if (rest != 0) {
      std::array<char, sizeof(float)> sample{};
      std::memcpy(sample.data(), bytes + whole * sizeof(float), rest);
      if (Status filled = read_exact(fd, std::span(sample).subspan(rest)); !filled) {
        return Unexpected(filled.error());
      }
      samples.push_back(std::bit_cast<float>(sample));
    }
  }
}

std::string failure_message(const AppError& error) {
  const auto detail = error.params.find("detail");
  if (detail != error.params.end() && detail->is_string()) return detail->get<std::string>();
  return std::string(error_code(error.code));
}

std::string answer_text(const Result<std::vector<SpeakerSegment>>& outcome) {
  if (!outcome) return "err " + failure_message(outcome.error()) + "\n";
  std::string text = "ok\n";
  for (const SpeakerSegment& segment : *outcome) {
    // Seconds in the fewest digits that read back as the same value, never an exponent.
    text += plain_number_text(segment.start);
    text += ' ';
    text += plain_number_text(segment.end);
    text += ' ';
    text += std::to_string(segment.speaker);
    text += '\n';
  }
  return text;
}

// The whole answer at once; a failure to write is not reported anywhere.
void write_answer(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDOUT_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

Result<std::vector<SpeakerSegment>> run(const std::vector<std::string_view>& args) {
  Result<Request> request = parse_request(args);
  if (!request) return Unexpected(request.error());
  Result<std::vector<float>> samples = read_samples(STDIN_FILENO);
  if (!samples) return Unexpected(samples.error());
  Result<SherpaDiarizationApi> api = load_sherpa_diarization();
  if (!api) return Unexpected(api.error());
  DiarizationParams params = diarization_defaults();
  params.segmentation_model = request->segmentation_model;
  params.embedding_model = request->embedding_model;
  params.num_clusters = request->num_clusters;
  // Nothing here can stop the run or hear its progress: the parent ends the process.
  return diarize(*api, params, *samples, InferenceControl{});
}

}  // namespace

void run_diarize_worker(const std::vector<std::string_view>& args) {
  // A parent that stops listening must not turn the answer's write into a killing signal.
  std::signal(SIGPIPE, SIG_IGN);
  write_answer(answer_text(run(args)));
}

}  // namespace dubdesk
