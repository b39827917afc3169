#pragma once
// A project in a test library with a script of a few lines, and WAV images of takes.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio_file/wav24.hpp"
#include "core/error.hpp"
#include "library/studio.hpp"
#include "support/folder_studio.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::takes_test {

inline constexpr const char* kCapture = "0f3c2a9e-1111-4222-8333-444455556666";
inline constexpr const char* kOtherCapture = "0f3c2a9e-aaaa-4bbb-8ccc-ddddeeeeffff";

struct Project {
  Project() : studio(testing::folder_studio(temp.path())) {
    testing::write_project_record(temp.path(), "film-1");
    temp.write(folder() / "script.json",
               R"({"lines":[{"id":"L1","text":"Hello  there"},{"id":"L2","text":"Bye",)"
               R"("short":"B"}],"revisions":[{"rev":3}]})");
  }
  std::filesystem::path folder() const { return temp / "library" / "film-1"; }
  std::filesystem::path takes() const { return folder() / "takes"; }

  testing::TempFolder temp;
  std::shared_ptr<Studio> studio;
};

// `count` samples of a quiet tone at the rate, as a 24-bit WAV image.
inline std::string take_wav(std::size_t count = 4800, std::uint32_t rate = 48000,
                            float level = 0.1F) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = (i % 48 < 24) ? level : -level;
  return encode_wav24(samples, rate);
}

// The harness's reply to a call refused with the code (and the detail).
inline Json refused(ErrorCode code, std::string detail = {}) {
  AppError error = error_new(code);
  if (!detail.empty()) error = std::move(error).with_detail(detail);
  return Json{{"err", serialize_app_error(error)}};
}

}  // namespace dubdesk::takes_test
