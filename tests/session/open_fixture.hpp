#pragma once
// A library with one project folder, written by each test in the real formats, and the
// open_project command invoked as the shell invokes it.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/command/command_table.hpp"
#include "core/json/reader.hpp"
#include "core/json/writer.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "library/studio.hpp"
#include "session/commands.hpp"
#include "support/invoke_harness.hpp"
#include "support/json_values.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::open_test {

namespace fs = std::filesystem;

inline std::string read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A PCM WAV file of 16-bit mono samples at 1000 Hz: `samples` samples last samples/1000 s.
inline std::string wav_bytes(std::uint32_t samples) {
  std::string out;
  const auto u32 = [&out](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  const auto u16 = [&out](std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  };
  const std::uint32_t data = samples * 2;
  out += "RIFF";
  u32(36 + data);
  out += "WAVEfmt ";
  u32(16);
  u16(1);     // PCM
  u16(1);     // mono
  u32(1000);  // rate
  u32(2000);  // bytes per second
  u16(2);     // block align
  u16(16);    // bits
  out += "data";
  u32(data);
  out.append(data, '\0');
  return out;
}

// The names in a folder, sorted.
inline std::vector<std::string> folder_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class OpenFixture {
 public:
  explicit OpenFixture(Result<fs::path> ffmpeg = test::real_ffmpeg())
      : studio(std::make_shared<Studio>(dir / "settings.json", dir.path(), std::move(ffmpeg),
                                        dir / "library")),
        harness(&table) {
    install_session(table);
    harness.state().manage(studio);
  }

  void write(std::string_view name, std::string_view text) const { dir.write(folder / name, text); }

  Json open(std::string_view id = "film") {
    return testing::reply_json(harness.invoke("open_project", Json{{"id", id}}));
  }

  testing::TempFolder dir;
  fs::path folder = dir / "library" / "film";
  std::shared_ptr<Studio> studio;
  CommandTable table;
  testing::InvokeHarness harness;
};

}  // namespace dubdesk::open_test
