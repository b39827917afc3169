/*
 * Builds a scratch library, model files and a filled command table around a scripted recogniser,
 * and lets tests run take proofs on them. Takes enter through the save_take command, while
 * ProofTest::proof calls the proof task directly; both work on the same studio and automation
 * objects, so they share one kept model. SetUp writes the script, stores the take and sets what
 * the recogniser hears; a test then adds speech times or shortens a model file before it asks for
 * a proof.
 */
#include "auto/proof_rig.hpp"

#include <cmath>
#include <fstream>

#include "audio_file/wav24.hpp"
#include "auto/commands.hpp"
#include "auto/track_recognizers.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "support/folder_studio.hpp"
#include "takes/commands.hpp"

namespace dubdesk::test {
namespace {

namespace fs = std::filesystem;

// Used for both the catalogue entry and the file on disk; the two must agree for a model to count
// as complete.
constexpr std::uint64_t kModelLength = 4096;

// The digests are placeholders that the files of 'm' bytes do not match, so this catalogue suits
// code that judges a model by its length, not code that verifies its content.
Catalogue proof_catalogue() {
  CataloguePack pack{"turbo", "MIT", {}};
  for (std::string_view name : {kTurboModelFile, kLargeModelFile, kVadModelFile}) {
    pack.files.push_back(std::make_shared<const ModelFile>(ModelFile{
        std::string(name), "https://127.0.0.1/" + std::string(name), std::string(64, 'a'),
        kModelLength}));
  }
  return Catalogue{{pack}};
}

}  // namespace

// The initialisers use scratch and fake, so the class must declare those two before studio and
// automation.
ProofRig::ProofRig()
    : studio(testing::folder_studio(scratch.path(), Result<fs::path>(real_ffmpeg()))),
      automation(std::make_shared<Auto>(scratch / "models", scratch / "settings.json",
                                        scratch / "models", proof_catalogue(), &fake.shim())) {
  testing::write_project_record(scratch.path(), kProject);
  for (std::string_view name : {kTurboModelFile, kLargeModelFile, kVadModelFile}) {
    scratch.write(models() / name, std::string(kModelLength, 'm'));
  }
  install_takes(table);
  install_auto(table);
  harness.state().manage(studio);
  harness.state().manage(automation);
}

// The first value is required (at(0) throws on an empty line); text and short are left out of the
// JSON when not given, and a short text needs a text before it.
void ProofRig::write_script(const std::vector<std::vector<std::string>>& lines) const {
  Json list = Json::array();
  for (const auto& line : lines) {
    Json entry = {{"id", line.at(0)}};
    if (line.size() > 1) entry["text"] = line[1];
    if (line.size() > 2) entry["short"] = line[2];
    list.push_back(entry);
  }
  scratch.write(project() / "script.json", Json({{"lines", list}}).dump());
}

std::string ProofRig::save_take(const std::string& line, const std::vector<float>& samples) {
  // Static, so that capture ids stay distinct across all rigs in the process: the first ends in
  // 000000000001. An id is 36 characters, which fits the buffer with its terminator.
  static int captures = 0;
  char capture[40];
  std::snprintf(capture, sizeof capture, "0f3c2a9e-aaaa-4bbb-8ccc-%012d", ++captures);
  testing::ShellCall upload;
  upload.name = "save_take";
  const std::string wav = encode_wav24(samples, 48000);
  upload.body = std::vector<std::uint8_t>(wav.begin(), wav.end());
  upload.headers = {{"x-project", kProject}, {"x-line", line}, {"x-capture", capture},
                    {"x-meta", "{}"}};
  const Json saved = testing::reply_json(harness.invoke(std::move(upload)));
  // A fatal ASSERT cannot be used in a function that returns a value, so a refusal is recorded
  // here and the caller has to check the name.
  EXPECT_TRUE(saved.contains("ok")) << saved.dump();
  return saved.contains("ok") ? saved["ok"]["file"].get<std::string>() : std::string();
}

Json ProofRig::invoke(const std::string& name, Json args) {
  return testing::reply_json(harness.invoke(name, std::move(args)));
}

void ProofRig::shorten_model(const std::string& name) const {
  scratch.write(models() / name, std::string(kModelLength - 1, 'm'));
}

void ProofTest::SetUp() {
  rig.write_script({{"A1", "Привіт, світе"}, {"A12", "Hello"}});
  take = rig.save_take("A1", tone(4.0));
  ASSERT_EQ(take, "A1-t1.wav");
  using testing::FakeToken;
  // Token times are in hundredths of a second: 0 to 20 and 20 to 50. "lo" has no leading space, so
  // it joins " Hel" into one word.
  rig.fake.segments = {{FakeToken{1, " Hel", 0.5F, 0, 20}, FakeToken{2, "lo", 1.0F, 20, 50},
                        FakeToken{rig.fake.eot, "", 1.0F, 50, 50}}};
  rig.fake.lang_id = 0;
}

// Pairs are flat, start then end: {1.0, 2.0} is one stretch of speech. The count is taken first
// because the move empties the vector.
void ProofTest::speech_at(std::vector<float> pairs) {
  rig.fake.vad_found = static_cast<int>(pairs.size() / 2);
  rig.fake.vad_pairs = std::move(pairs);
}

Result<Proof> ProofTest::proof(const std::string& file, const SteadyNow& now) {
  return proof_take_task(*rig.studio, *rig.automation, kProject, file, now);
}

// Holds the slot's lock until it returns.
std::string ProofTest::kept_model() const {
  const auto slot = rig.automation->proof_model.lock();
  EXPECT_TRUE(slot);
  return slot && **slot ? (**slot)->file : std::string();
}

// 4.0 seconds give 192000 samples; a fraction of a sample is cut off.
std::vector<float> tone(double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * 48000));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = 0.25F * static_cast<float>(std::sin(2 * M_PI * 220.0 * static_cast<double>(i) / 48000));
  }
  return samples;
}

}  // namespace dubdesk::test
