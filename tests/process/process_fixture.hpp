#pragma once
// The processing tests' fixture: the real tool, a project folder in a scratch folder whose
// studio has that tool and its tool folder, takes written from samples, a small RNNoise
// model in the tool's text format, and the independent loudness meter.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "audio_file/wav24.hpp"
#include "ffmpeg/real_loudness_fixture.hpp"
#include "library/studio.hpp"
#include "process/process_context.hpp"
#include "support/folder_studio.hpp"
#include "support/json_values.hpp"

namespace dubdesk::test {

class RealProcess : public RealLoudness {
 protected:
  void SetUp() override {
    RealLoudness::SetUp();
    std::filesystem::create_directories(project / "processed");
  }

  static Recipe recipe_of(const std::string& params) {
    return migrate_recipe(parse(R"({"v":3)" + (params.empty() ? "" : "," + params) + "}"));
  }

  // A mono 24-bit WAV of the samples at 48 kHz.
  std::filesystem::path write_take(const std::filesystem::path& path,
                                   const std::vector<float>& samples) const {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << encode_wav24(samples, 48000);
    return path;
  }

  // A zero-weight network in the RNNoise model text format, beside the tool.
  void write_model(const std::string& name) const {
    const auto zeros = [](std::size_t count) {
      std::string line;
      for (std::size_t i = 0; i < count; ++i) line += i == 0 ? "0" : " 0";
      return line + "\n";
    };
    const auto dense = [&](int in, int out) {
      return std::to_string(in) + " " + std::to_string(out) + " 0\n" + zeros(in * out) + zeros(out);
    };
    const auto gru = [&](int in, int out) {
      return std::to_string(in) + " " + std::to_string(out) + " 0\n" + zeros(in * out * 3) +
             zeros(out * out * 3) + zeros(out * 3);
    };
    std::ofstream(studio->tool_folder / name) << "rnnoise-nu model file version 1\n"
                                              << dense(42, 1) << gru(1, 1) << gru(44, 1)
                                              << gru(44, 1) << dense(1, 22) << dense(1, 1);
  }

  std::unique_ptr<ProcessContext> open(const Recipe& recipe) {
    auto context = open_process_context(*studio, project, recipe, std::nullopt, log);
    if (!context) ADD_FAILURE() << error_text(context.error());
    return context ? std::move(*context) : nullptr;
  }

  // Seconds of a sine of that peak at 48 kHz, silent outside [from, to).
  static std::vector<float> burst(std::size_t length, std::size_t from, std::size_t to,
                                  double peak, double hz = 440) {
    std::vector<float> samples(length, 0.0F);
    for (std::size_t i = from; i < to; ++i) {
      samples[i] = static_cast<float>(peak * std::sin(2 * M_PI * hz * i / 48000));
    }
    return samples;
  }

  const std::filesystem::path project = scratch / "project";
  const std::shared_ptr<Studio> studio = dubdesk::testing::folder_studio(scratch.path(), tool);
  std::vector<std::string> log;
};

}  // namespace dubdesk::test
