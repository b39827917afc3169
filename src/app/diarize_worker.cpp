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

#include "app/sherpa_diarization.hpp"
#include "auto/inference_threads.hpp"
#include "core/error.hpp"
#include "core/json/number.hpp"

namespace dubdesk {
namespace {

static_assert(std::endian::native == std::endian::little, "samples arrive little-endian");

constexpr std::size_t kChunkSamples = 16000;  // 64000 bytes per read

struct Request {
  std::string segmentation_model;
  std::string embedding_model;
  std::int32_t num_clusters = -1;
};

struct Segment {
  double start = 0;
  double end = 0;
  std::int64_t speaker = 0;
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

Result<std::vector<Segment>> diarize(const Request& request, const std::vector<float>& samples) {
  // The library takes a 32-bit count; a longer input would be cut short without a word.
  if (samples.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return Unexpected(error_internal("too many samples"));
  }
  Result<SherpaDiarizationApi> api = load_sherpa_diarization();
  if (!api) return Unexpected(api.error());

  const std::int32_t threads = inference_threads();
  SherpaDiarizationConfig config{};
  config.segmentation = {request.segmentation_model.c_str(), 0.1f, threads, 0, "cpu"};
  config.embedding = {request.embedding_model.c_str(), threads, 0, "cpu"};
  config.clustering = {request.num_clusters, 0.5f};
  config.positional_int = 0;
  config.min_duration_on = 0.3f;
  config.min_duration_off = 0.5f;

  const SherpaDiarizer* diarizer = api->create(&config);
  if (diarizer == nullptr) return Unexpected(error_internal("the diarization models did not load"));
  const SherpaDiarizationResult* result =
      api->process(diarizer, samples.data(), static_cast<std::int32_t>(samples.size()));
  if (result == nullptr) {
    api->destroy(diarizer);
    return Unexpected(error_internal("diarization failed"));
  }

  std::vector<Segment> kept;
  const std::int32_t count = api->num_segments(result);
  const SherpaSegment* sorted = count >= 1 ? api->sort_by_start_time(result) : nullptr;
  if (sorted != nullptr) {
    for (std::int32_t i = 0; i < count; ++i) {
      const Segment segment{sorted[i].start, sorted[i].end, sorted[i].speaker};
      // The comparison also drops a segment whose times are not numbers.
      if (segment.speaker >= 0 && segment.start < segment.end) kept.push_back(segment);
    }
    api->destroy_segments(sorted);
  }
  api->destroy_result(result);
  api->destroy(diarizer);
  return kept;
}

std::string failure_message(const AppError& error) {
  const auto detail = error.params.find("detail");
  if (detail != error.params.end() && detail->is_string()) return detail->get<std::string>();
  return std::string(error_code(error.code));
}

std::string answer_text(const Result<std::vector<Segment>>& outcome) {
  if (!outcome) return "err " + failure_message(outcome.error()) + "\n";
  std::string text = "ok\n";
  for (const Segment& segment : *outcome) {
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

Result<std::vector<Segment>> run(const std::vector<std::string_view>& args) {
  Result<Request> request = parse_request(args);
  if (!request) return Unexpected(request.error());
  Result<std::vector<float>> samples = read_samples(STDIN_FILENO);
  if (!samples) return Unexpected(samples.error());
  return diarize(*request, *samples);
}

}  // namespace

void run_diarize_worker(const std::vector<std::string_view>& args) {
  // A parent that stops listening must not turn the answer's write into a killing signal.
  std::signal(SIGPIPE, SIG_IGN);
  write_answer(answer_text(run(args)));
}

}  // namespace dubdesk
