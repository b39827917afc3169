#pragma once
// A scripted recogniser behind the shim's table: it answers every call from the script of
// the FakeWhisper that is alive (one at a time) and records what it was asked. Its contexts
// are heap objects that its free call deletes, so a context freed twice or never shows
// under the sanitizers and in the counts.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "infer/whisper_shim.hpp"

namespace dubdesk::testing {

struct FakeToken {
  int id = 0;
  std::string text;
  float p = 1;
  std::int64_t t0 = 0;  // centiseconds
  std::int64_t t1 = 0;
};

struct FakeWhisper {
  FakeWhisper();
  ~FakeWhisper();
  FakeWhisper(const FakeWhisper&) = delete;
  FakeWhisper& operator=(const FakeWhisper&) = delete;

  // The script.
  bool loads = true;                           // false: the load answers null
  std::function<void()> during_load;           // runs inside the load
  std::vector<std::vector<FakeToken>> segments;  // of the last recognition
  std::optional<int> segment_count;            // reported count; none: segments.size()
  int eot = 50257;
  int lang_id = -1;                             // detected; negative: none
  int rc = 0;                                   // what recognition returns
  std::function<void()> during_transcribe;      // runs inside recognition, before it asks
                                                // the abort callback
  int detected_language = 0;                    // language detection's answer
  float detected_p = 0;
  int vad_found = 0;                            // spans the detector reports
  std::vector<float> vad_pairs;                 // written up to the capacity

  // What it was asked.
  std::vector<std::string> loaded_paths;
  int contexts_made = 0;
  int contexts_freed = 0;
  std::string language;                         // of the last recognition
  std::vector<std::pair<int, std::string>> recognitions;  // (samples, language) of each
  int threads = 0;
  int samples = 0;
  bool abort_answer = false;                    // what the abort callback said
  std::string vad_path;
  int vad_capacity = 0;

  const WhisperShim& shim() const;
};

}  // namespace dubdesk::testing
