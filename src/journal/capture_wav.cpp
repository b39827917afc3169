#include "journal/capture_wav.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/files.hpp"

namespace dubdesk {

namespace {

constexpr std::size_t kSilenceBytes = 8192;  // written at most at once for a gap

void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

// The whole block file; "journal.io" with the system's text when it cannot be read.
Result<std::string> read_block(const std::filesystem::path& path) {
  auto bytes = read_file_bytes(path);
  if (bytes && *bytes) return std::move(**bytes);
  AppError failure = error_new(ErrorCode::JournalIo);
  if (!bytes) {
    if (const auto detail = bytes.error().params.find("detail");
        detail != bytes.error().params.end() && detail->is_string()) {
      return Unexpected(std::move(failure).with_detail(detail->get<std::string>()));
    }
    return Unexpected(std::move(failure));
  }
  return Unexpected(
      std::move(failure).with_detail(std::make_error_code(std::errc::no_such_file_or_directory)));
}

Status write_silence(CaptureSink& sink, std::uint64_t samples) {
  static const std::string zeros(kSilenceBytes, '\0');
  std::uint64_t bytes = samples * 3;
  while (bytes > 0) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, zeros.size()));
    if (auto written = sink.write(std::string_view(zeros).substr(0, chunk)); !written) {
      return written;
    }
    bytes -= chunk;
  }
  return {};
}

}  // namespace

Status MemorySink::write(std::string_view bytes) {
  wav_ += bytes;
  return {};
}

Status MemorySink::rewrite_header(std::string_view header) {
  wav_.replace(0, header.size(), header);
  return {};
}

std::string wav24_header(std::uint32_t rate, std::uint32_t samples) {
  const std::uint32_t data = samples * 3;
  std::string out = "RIFF";
  out.reserve(kWav24HeaderBytes);
  put_le(out, 36 + data, 4);
  out += "WAVEfmt ";
  put_le(out, 16, 4);
  put_le(out, 1, 2);
  put_le(out, 1, 2);
  put_le(out, rate, 4);
  put_le(out, rate * 3, 4);
  put_le(out, 3, 2);
  put_le(out, 24, 2);
  out += "data";
  put_le(out, data, 4);
  return out;
}

std::int32_t wav24_sample(float raw) {
  const double clamped = std::clamp(static_cast<double>(raw), -1.0, 1.0);
  const double scaled = std::floor(clamped * 8388607.0 + 0.5);
  return std::isnan(scaled) ? 0 : static_cast<std::int32_t>(scaled);
}

Result<JoinStats> assemble_capture_wav(const JournalCapture& capture, CaptureSink& sink) {
  const std::uint32_t rate = capture.head.rate;
  if (auto written = sink.write(wav24_header(rate, static_cast<std::uint32_t>(capture.length)));
      !written) {
    return Unexpected(std::move(written.error()));
  }
  JoinStats stats;
  std::uint64_t pos = 0;
  std::string converted;
  for (const BlockFile& block : capture.blocks) {
    const std::uint64_t end = block.at + block.count;
    if (end <= pos) continue;
    if (pos < block.at) {
      if (auto written = write_silence(sink, block.at - pos); !written) {
        return Unexpected(std::move(written.error()));
      }
      pos = block.at;
    }
    auto bytes = read_block(block.path);
    if (!bytes) return Unexpected(std::move(bytes.error()));
    const std::uint64_t held =
        bytes->size() < kBlockPositionBytes ? 0 : (bytes->size() - kBlockPositionBytes) / 4;
    const std::uint64_t taken = std::min(block.count, held);
    converted.clear();
    for (std::uint64_t i = pos - block.at; i < taken; ++i) {
      float raw = 0;
      std::memcpy(&raw, bytes->data() + kBlockPositionBytes + 4 * i, 4);
      const double wide = raw;
      stats.sum_squares += wide * wide;
      ++stats.count;
      if (std::fabs(raw) > stats.peak) stats.peak = std::fabs(raw);
      put_le(converted, static_cast<std::uint32_t>(wav24_sample(raw)), 3);
    }
    if (auto written = sink.write(converted); !written) {
      return Unexpected(std::move(written.error()));
    }
    // A block that shrank since the scan ends where its samples end, so later blocks keep
    // their places on the timeline.
    pos = std::max(pos, block.at + taken);
  }
  stats.samples = pos;
  if (pos != capture.length) {
    if (auto rewritten = sink.rewrite_header(wav24_header(rate, static_cast<std::uint32_t>(pos)));
        !rewritten) {
      return Unexpected(std::move(rewritten.error()));
    }
  }
  return stats;
}

}  // namespace dubdesk
