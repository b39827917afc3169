#pragma once
// The loudness tests' fixture: the real tool, a scratch folder, mono WAV files from lavfi
// sources and an independent meter (libebur128) to check the tool's figures against.
#include <dlfcn.h>
#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio_file/little_endian.hpp"
#include "audio_file/parse.hpp"
#include "audio_file/riff.hpp"
#include "audio_file/samples.hpp"
#include "ffmpeg/ffmpeg_run.hpp"
#include "ffmpeg/tool_fixture.hpp"

namespace dubdesk::test {

using Bytes = std::vector<std::uint8_t>;

// The independent meter, loaded where the test runs so that nothing else links it.
class Ebur128 {
 public:
  Ebur128() : library_(::dlopen("libebur128.so.1", RTLD_NOW)) {
    if (library_ == nullptr) return;
    init_ = reinterpret_cast<decltype(&ebur128_init)>(::dlsym(library_, "ebur128_init"));
    add_ = reinterpret_cast<decltype(&ebur128_add_frames_float)>(
        ::dlsym(library_, "ebur128_add_frames_float"));
    global_ =
        reinterpret_cast<decltype(&ebur128_loudness_global)>(::dlsym(library_, "ebur128_loudness_global"));
    destroy_ = reinterpret_cast<decltype(&ebur128_destroy)>(::dlsym(library_, "ebur128_destroy"));
    range_ = reinterpret_cast<decltype(&ebur128_loudness_range)>(
        ::dlsym(library_, "ebur128_loudness_range"));
    true_peak_ = reinterpret_cast<decltype(&ebur128_true_peak)>(::dlsym(library_, "ebur128_true_peak"));
    sample_peak_ =
        reinterpret_cast<decltype(&ebur128_sample_peak)>(::dlsym(library_, "ebur128_sample_peak"));
  }
  ~Ebur128() {
    if (library_ != nullptr) ::dlclose(library_);
  }
  bool loaded() const {
    return init_ && add_ && global_ && destroy_ && range_ && true_peak_ && sample_peak_;
  }

  struct Figures {
    double integrated = 0;  // LUFS, -inf for none
    double range = 0;       // LU
    double peak = 0;        // linear, the larger of true and sample peak over the channels
  };

  // Every figure of interleaved 48 kHz samples.
  Figures figures(const std::vector<float>& samples, unsigned channels) const {
    ebur128_state* state = init_(channels, 48000,
                                 EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    add_(state, samples.data(), samples.size() / channels);
    Figures out;
    global_(state, &out.integrated);
    range_(state, &out.range);
    for (unsigned c = 0; c < channels; ++c) {
      double peak = 0.0;
      true_peak_(state, c, &peak);
      out.peak = std::max(out.peak, peak);
      sample_peak_(state, c, &peak);
      out.peak = std::max(out.peak, peak);
    }
    destroy_(&state);
    return out;
  }

  // The integrated loudness of mono 48 kHz samples.
  double integrated(const std::vector<float>& samples) const {
    ebur128_state* state = init_(1, 48000, EBUR128_MODE_I);
    add_(state, samples.data(), samples.size());
    double loudness = 0.0;
    global_(state, &loudness);
    destroy_(&state);
    return loudness;
  }

 private:
  void* library_;
  decltype(&ebur128_init) init_ = nullptr;
  decltype(&ebur128_add_frames_float) add_ = nullptr;
  decltype(&ebur128_loudness_global) global_ = nullptr;
  decltype(&ebur128_destroy) destroy_ = nullptr;
  decltype(&ebur128_loudness_range) range_ = nullptr;
  decltype(&ebur128_true_peak) true_peak_ = nullptr;
  decltype(&ebur128_sample_peak) sample_peak_ = nullptr;
};

inline Bytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A mono 24-bit WAV, read by the program's own reader.
inline std::vector<float> pcm_samples(const std::filesystem::path& path) {
  const Bytes image = file_bytes(path);
  const auto info = parse_wav(image);
  if (!info) throw std::runtime_error(error_text(info.error()));
  return wav_samples_f32(image, *info);
}

struct FloatWav {
  std::uint16_t tag = 0;  // the format tag, or the sub-format's for the extensible form
  std::uint16_t channels = 0;
  std::uint32_t rate = 0;
  std::uint16_t bits = 0;
  std::vector<float> samples;
};

// The format and samples of a float WAV as the tool writes it (RF64-ready, extensible).
inline FloatWav float_wav(const std::filesystem::path& path) {
  const Bytes image = file_bytes(path);
  FloatWav wav;
  if (wave_form(image) != WaveForm::Riff) return wav;
  RiffChunks chunks(image);
  while (const auto chunk = chunks.next()) {
    const std::size_t body = chunk->body();
    if (chunk->is("fmt ")) {
      wav.tag = read_u16le(image, body);
      if (wav.tag == 0xFFFE) wav.tag = read_u16le(image, body + 24);
      wav.channels = read_u16le(image, body + 2);
      wav.rate = read_u32le(image, body + 4);
      wav.bits = read_u16le(image, body + 14);
    } else if (chunk->is("data")) {
      for (std::size_t s = body; s + 4 <= body + chunk->size && s + 4 <= image.size(); s += 4) {
        wav.samples.push_back(std::bit_cast<float>(read_u32le(image, s)));
      }
      return wav;
    }
  }
  return wav;
}

class RealLoudness : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(tool.empty()) << "no ffmpeg on PATH";
    ASSERT_TRUE(meter.loaded()) << "libebur128 is not installed";
  }

  // A 48 kHz WAV (mono, 24-bit unless told) from a lavfi source.
  std::filesystem::path make_wav(const std::string& name, const std::string& source,
                                 const std::string& codec = "pcm_s24le", unsigned channels = 1) const {
    const auto made = FfmpegRun(tool, {"-loglevel", "error", "-y", "-f", "lavfi", "-i", source,
                                        "-ac", std::to_string(channels), "-ar", "48000", "-c:a", codec, name}).in_folder(scratch.path()).run();
    if (!made) throw std::runtime_error(error_text(made.error()));
    return scratch / name;
  }

  const std::filesystem::path tool = test::real_ffmpeg();
  const test::ScratchFolder scratch;
  const Ebur128 meter;
};

}  // namespace dubdesk::test
