// Any block files a crashed run may have left must be read and joined into a WAV whose
// header tells the truth: as long as what follows it, its samples no more than the
// capture's length, and its levels those of 24-bit samples (at most full scale).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "audio_file/wav24.hpp"
#include "journal/capture_reader.hpp"
#include "journal/capture_wav.hpp"
#include "journal/head.hpp"
#include "journal_blocks_format.hpp"

namespace {

namespace fs = std::filesystem;
using namespace dubdesk;

constexpr const char* kCapture = "0f3c2a9e-1111-4222-8333-444455556666";

// Counts the bytes of a WAV and keeps its header.
class CountingSink final : public WavSink {
 public:
  Status write(std::string_view bytes) override {
    if (header_.size() < kWav24HeaderBytes) {
      header_.append(bytes.substr(0, kWav24HeaderBytes - header_.size()));
    }
    bytes_ += bytes.size();
    return {};
  }
  Status rewrite_header(std::string_view header) override {
    header_ = header;
    return {};
  }
  std::uint64_t bytes() const { return bytes_; }
  const std::string& header() const { return header_; }

 private:
  std::uint64_t bytes_ = 0;
  std::string header_;
};

// The journal of this process, made once.
const Journal& journal() {
  static const Journal made = [] {
    const fs::path root = fs::temp_directory_path() /
                          ("dubdesk-fuzz-journal-" + std::to_string(::getpid())) / "journal";
    Head head;
    head.capture = kCapture;
    head.project = "film-1";
    head.line = "L1";
    head.rate = fuzz_journal::kRate;
    fs::create_directories(root / kCapture);
    if (!write_head(root / kCapture / "head.json", head)) __builtin_trap();
    return Journal(root);
  }();
  return made;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path folder = journal().root_folder / kCapture;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".blk") fs::remove(entry.path());
  }
  const auto blocks =
      fuzz_journal::blocks_of(std::string_view(reinterpret_cast<const char*>(data), size));
  for (const auto& block : blocks) {
    std::string bytes;
    for (int i = 0; i < 8; ++i) bytes.push_back(static_cast<char>(block.at >> (8 * i)));
    bytes += block.after_position;
    std::ofstream(folder / block_file_name(block.seq), std::ios::binary | std::ios::trunc)
        << bytes;
  }
  auto loaded = load_capture(journal(), kCapture);
  if (!loaded) {
    if (loaded.error().code != ErrorCode::JournalEmpty) __builtin_trap();
    return 0;
  }
  if (loaded->length > fuzz_journal::kBound) __builtin_trap();
  CountingSink sink;
  auto joined = assemble_capture_wav(*loaded, sink);
  if (!joined) __builtin_trap();
  if (joined->samples > loaded->length || joined->count > joined->samples) __builtin_trap();
  if (sink.bytes() != wav24_file_bytes(joined->samples)) __builtin_trap();
  if (sink.header() !=
      wav24_header(fuzz_journal::kRate, static_cast<std::uint32_t>(joined->samples))) {
    __builtin_trap();
  }
  if (!(joined->peak >= 0 && joined->peak <= 1) || !(joined->sum_squares >= 0) ||
      joined->sum_squares > static_cast<double>(joined->count)) {
    __builtin_trap();
  }
  return 0;
}
