#pragma once
// The tiny models of the recogniser tests, written by the fixture generators
// (tests/fixtures/whisper_model.py and silero_model.py) with Debian's Python.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "whisper.h"

namespace dubdesk::testing {

inline std::string quoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

inline void run_generator(const std::string& script, const std::string& arguments) {
  const std::string command = "/usr/bin/python3 " +
                              quoted(std::string(DUBDESK_FIXTURES_DIR) + "/" + script) + " " +
                              arguments;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// A recognition model of the type ("f16", "q8_0", "q5_0") that says " Hel", "lo", ",",
// " world" from 0.00 s to `end_cs` centiseconds, and detects Ukrainian with p = 0.9.
inline std::filesystem::path make_recognizer(const std::filesystem::path& file,
                                             const std::string& type, int end_cs = 200) {
  run_generator("whisper_model.py", quoted(file.string()) + " --type " + type +
                                        " --language-id " + std::to_string(whisper_lang_id("uk")) +
                                        " --language-p 0.9 --end " + std::to_string(end_cs));
  return file;
}

// A voice-activity model that finds speech "everywhere" or "nowhere".
inline std::filesystem::path make_detector(const std::filesystem::path& file,
                                           const std::string& speech) {
  run_generator("silero_model.py", quoted(file.string()) + " --speech " + speech);
  return file;
}

}  // namespace dubdesk::testing
