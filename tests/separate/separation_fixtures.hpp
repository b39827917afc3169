#pragma once
// What the separation tests share: the tiny models of tests/fixtures/separation_models.py
// written by Debian's Python, float files, and the skip of tests that need ONNX Runtime in
// the build that leaves it out.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "infer/onnx_session.hpp"

namespace dubdesk::separation_test {

#define SKIP_WITHOUT_ONNX_RUNTIME()                                                       \
  if (!::dubdesk::onnx_runtime_built())                                                   \
  GTEST_SKIP() << "this build has no ONNX Runtime (configured with -DDUBDESK_SPEECH=OFF)"

inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Runs separation_models.py with the arguments (already quoted where needed).
inline void run_models_script(const std::string& arguments) {
  const std::string command = "/usr/bin/python3 " +
                              quoted(std::string(DUBDESK_FIXTURES_DIR) + "/separation_models.py") +
                              " " + arguments;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

inline void write_floats(const std::filesystem::path& file, const std::vector<float>& values) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(values.data()),
            static_cast<std::streamsize>(values.size() * sizeof(float)));
}

inline std::vector<float> read_floats(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> values(bytes.size() / sizeof(float));
  std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
  return values;
}

// The pids of this process's children.
inline std::vector<pid_t> children() {
  std::vector<pid_t> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    char state;
    pid_t parent = 0;
    rest >> state >> parent;
    if (parent == ::getpid()) found.push_back(std::stoi(entry.path().filename().string()));
  }
  return found;
}

// The largest difference between two runs of values of the same length.
inline float max_difference(const std::vector<float>& a, const std::vector<float>& b) {
  EXPECT_EQ(a.size(), b.size());
  float worst = 0.0f;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    worst = std::max(worst, std::abs(a[i] - b[i]));
  }
  return worst;
}

}  // namespace dubdesk::separation_test
