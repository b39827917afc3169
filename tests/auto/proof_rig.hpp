#pragma once
// What the take proof tests share: a project in a test library whose takes are stored by
// save_take, a models folder holding the two recognition models and the detector at the
// lengths of a test catalogue, and the automation state over a scripted recogniser.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "auto/auto_state.hpp"
#include "auto/proof/proof_take.hpp"
#include "core/command/command_table.hpp"
#include "library/studio.hpp"
#include "support/fake_whisper.hpp"
#include "support/invoke_harness.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk::test {

inline constexpr const char* kProject = "film-1";

class ProofRig {
 public:
  ProofRig();

  testing::TempFolder scratch;
  testing::FakeWhisper fake;
  std::shared_ptr<Studio> studio;
  std::shared_ptr<Auto> automation;
  CommandTable table;
  testing::InvokeHarness harness{&table};

  std::filesystem::path project() const { return scratch / "library" / kProject; }
  std::filesystem::path models() const { return scratch / "models"; }
  // Writes script.json with lines of these ids, texts and short texts.
  void write_script(const std::vector<std::vector<std::string>>& lines) const;
  // Stores the samples (48 kHz) as the line's next take through save_take; its file name.
  std::string save_take(const std::string& line, const std::vector<float>& samples);
  // The reply of the command as {"ok": ...} or {"err": ...}.
  Json invoke(const std::string& name, Json args);
  // Writes the model file one byte shorter than the catalogue says.
  void shorten_model(const std::string& name) const;
};

// `seconds` of a quiet tone at 48 kHz.
std::vector<float> tone(double seconds);

// A project whose line A1 is Ukrainian (A12 English) with a take A1-t1.wav of 4 s, and a
// recogniser that hears " Hel" "lo" (p 0.5 and 1) at 0.00 to 0.50 s of every chunk, in
// English.
class ProofTest : public ::testing::Test {
 public:
  void SetUp() override;

  // The detector's (start, end) pairs.
  void speech_at(std::vector<float> pairs);
  Result<Proof> proof(const std::string& file = "A1-t1.wav",
                      const SteadyNow& now = std::chrono::steady_clock::now);
  std::filesystem::path proof_file(const std::string& name = "A1-t1.json") const {
    return rig.project() / "proof" / name;
  }
  // The file name of the model kept for proofs; empty when none is.
  std::string kept_model() const;

  ProofRig rig;
  std::string take;
};

}  // namespace dubdesk::test
