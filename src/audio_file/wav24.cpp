/*
 * Turns float samples into a mono 24-bit PCM WAV, streamed into a sink or built whole in memory. A
 * writer needs begin, then its adds, then finish: begin writes the header, the adds count samples
 * in written_, and finish pads odd data and corrects the header from that count. encode_wav24 runs
 * this order over a memory sink.
 */
#include "audio_file/wav24.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace dubdesk {

namespace {

constexpr std::size_t kSilenceBytes = 8192;  // written at most at once for silence

void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

}  // namespace

std::int32_t wav24_sample(float sample) {
  if (!std::isfinite(sample)) return 0;
  // Exact in a double, so adding the half and flooring rounds ties up as the page does.
  const double scaled = std::floor(static_cast<double>(sample) * 8388608.0 + 0.5);
  // Clamped before the cast, which is undefined for values outside 32 bits. 1.0 scales to 8388608
  // and becomes 8388607.
  return static_cast<std::int32_t>(std::clamp(scaled, -8388608.0, 8388607.0));
}

std::uint64_t wav24_file_bytes(std::uint64_t samples) {
  // Three bytes a sample make the data odd exactly when the count is odd: 5 samples take 44 + 15 +
  // 1 = 60 bytes.
  return kWav24HeaderBytes + 3 * samples + samples % 2;
}

std::string wav24_header(std::uint32_t rate, std::uint32_t samples) {
  const std::uint32_t data = samples * 3;
  std::string out = "RIFF";
  out.reserve(kWav24HeaderBytes);
  // The 36 is the header without its first 8 bytes.
  put_le(out, 36 + data + samples % 2, 4);
  out += "WAVEfmt ";
  put_le(out, 16, 4);
  put_le(out, 1, 2);  // PCM
  put_le(out, 1, 2);  // mono
  put_le(out, rate, 4);
  put_le(out, rate * 3, 4);
  put_le(out, 3, 2);
  put_le(out, 24, 2);
  out += "data";
  put_le(out, data, 4);
  return out;
}

Status MemorySink::write(std::string_view bytes) {
  wav_ += bytes;
  return {};
}

Status MemorySink::rewrite_header(std::string_view header) {
  // The samples stay in place because wav24_header gives 44 bytes for any count.
  wav_.replace(0, header.size(), header);
  return {};
}

Status Wav24Writer::begin(std::uint32_t announced) {
  announced_ = announced;
  return sink_.write(wav24_header(rate_, announced));
}

Status Wav24Writer::add(std::span<const float> samples) {
  converted_.clear();
  for (const float sample : samples) {
    // The low three bytes of the two's complement are the 24-bit value: -1 becomes FF FF FF.
    put_le(converted_, static_cast<std::uint32_t>(wav24_sample(sample)), 3);
  }
  written_ += samples.size();
  return sink_.write(converted_);
}

Status Wav24Writer::add_silence(std::uint64_t samples) {
  static const std::string zeros(kSilenceBytes, '\0');
  written_ += samples;
  // 3000 samples are 9000 bytes, written as 8192 and then 808.
  for (std::uint64_t bytes = samples * 3; bytes > 0;) {
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, zeros.size()));
    if (auto put = sink_.write(std::string_view(zeros).substr(0, chunk)); !put) return put;
    bytes -= chunk;
  }
  return {};
}

Status Wav24Writer::finish() {
  if (written_ % 2 != 0) {
    if (auto padded = sink_.write(std::string_view("\0", 1)); !padded) return padded;
  }
  if (written_ == announced_) return {};
  return sink_.rewrite_header(wav24_header(rate_, static_cast<std::uint32_t>(written_)));
}

std::string encode_wav24(std::span<const float> samples, std::uint32_t rate) {
  MemorySink sink(static_cast<std::size_t>(wav24_file_bytes(samples.size())));
  Wav24Writer writer(sink, rate);
  const auto count = static_cast<std::uint32_t>(samples.size());
  // A memory sink never refuses a write.
  (void)writer.begin(count);
  (void)writer.add(samples);
  (void)writer.finish();
  return std::move(sink).take();
}

}  // namespace dubdesk
