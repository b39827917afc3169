// Model files with one damaged size field in their header: each is refused with the
// loader's error, and the process's peak resident size stays within a fixed bound above
// what it was (the library itself would allocate what the field says: gigabytes).
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "infer/vad_segments.hpp"
#include "infer/whisper_model.hpp"
#include "infer/whisper_shim.hpp"
#include "native/tiny_models.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// A kibibyte count from /proc/self/status ("VmHWM", "VmRSS").
long status_kib(const std::string& key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(key + ":")) return std::stol(line.substr(key.size() + 1));
  }
  return -1;
}

// Starts the peak resident size again from the current one.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

fs::path damaged(const fs::path& whole, const fs::path& out, std::uint64_t offset, std::int32_t value) {
  fs::copy_file(whole, out, fs::copy_options::overwrite_existing);
  std::fstream file(out, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  file.write(reinterpret_cast<const char*>(&value), sizeof value);
  return out;
}

TEST(DamagedModels, EachSizeFieldIsRefusedWithinBoundedMemory) {
  testing::TempFolder folder;
  const fs::path recognizer = testing::make_recognizer(folder / "asr.bin", "q8_0");
  const fs::path detector = testing::make_detector(folder / "vad.bin", "everywhere");
  const WhisperShim& shim = linked_whisper_shim();
  const std::vector<float> second(16000, 0.0f);
  ASSERT_TRUE(load_whisper_model(shim, recognizer));
  ASSERT_TRUE(vad_segments(shim, detector, second));

  // Offsets in the files the fixtures write: the recogniser's header fields from 4, its mel
  // filters' counts at 48 and 52 (128 × 201 floats follow), its token count after them;
  // the detector's name length at 4 (10 bytes of name), window at 30, encoder layers at 38
  // and the first layer's input channels at 42.
  constexpr std::uint64_t kTokens = 56 + 128 * 201 * 4;
  struct Case {
    const char* name;
    bool detector;
    std::uint64_t offset;
    std::int32_t value;
  };
  const std::vector<Case> cases = {
      {"mel filter count 2^30", false, 48, 1 << 30},
      {"transform size 2^30", false, 52, 1 << 30},
      {"vocabulary 2^30", false, 4, 1 << 30},
      {"audio state 2^20", false, 12, 1 << 20},
      {"audio context 2^24", false, 8, 1 << 24},
      {"text layers 100", false, 36, 100},
      {"text state 4096", false, 28, 4096},
      {"token count 2^30", false, kTokens, 1 << 30},
      {"a token's length 2^31 - 1", false, kTokens + 4, 0x7fffffff},
      {"a negative mel band count", false, 40, -1},
      {"detector name length 2^30", true, 4, 1 << 30},
      {"detector window 2^30", true, 30, 1 << 30},
      {"detector layers 2^30", true, 38, 1 << 30},
      {"detector input channels 2^30", true, 42, 1 << 30},
  };
  reset_peak();
  const long before = status_kib("VmRSS");
  ASSERT_GT(before, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = damaged(c.detector ? detector : recognizer, folder / "damaged.bin", c.offset, c.value);
    if (c.detector) {
      auto spans = vad_segments(shim, file, second);
      ASSERT_FALSE(spans);
      EXPECT_EQ(error_text(spans.error()), "auto.vad");
    } else {
      auto model = load_whisper_model(shim, file);
      ASSERT_FALSE(model);
      EXPECT_EQ(error_text(model.error()), "auto.modelLoad");
    }
  }
  // A header whose sizes say nothing wrong, but whose weights are missing: the library takes
  // a file without tensors for an empty model and allocates the weights from the header.
  const fs::path headless = damaged(recognizer, folder / "headless.bin", kTokens, 0);
  fs::resize_file(headless, kTokens + 4);
  EXPECT_FALSE(load_whisper_model(shim, headless));
  const long peak = status_kib("VmHWM");
  EXPECT_LT(peak - before, 64 * 1024) << "peak " << peak << " KiB, " << before << " KiB before";
}

}  // namespace
}  // namespace dubdesk
