// Take proofs with the real recogniser: takes stored by save_take, decoded by the tool, cut
// by the tiny detector and heard by the tiny crafted recognition model, both under the
// catalogue's names in the models folder.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "audio_file/wav24.hpp"
#include "auto/auto_state.hpp"
#include "auto/commands.hpp"
#include "auto/proof/proof_record.hpp"
#include "auto/track_recognizers.hpp"
#include "core/digest.hpp"
#include "core/files.hpp"
#include "ffmpeg/tool_fixture.hpp"
#include "infer/whisper_shim.hpp"
#include "native/tiny_models.hpp"
#include "support/folder_studio.hpp"
#include "support/invoke_harness.hpp"
#include "support/recorded_answers.hpp"
#include "support/temp_folder.hpp"
#include "takes/commands.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;

// The suite generates four tiny models once, and each test then builds its own studio around
// copies of them. A test calls start() first, which fills the models folder, the catalogue, the
// command table and the project; save_take() then uploads a tone through the command harness, and
// proof_take() asks for the proof of the file name it returned. The choice of detector decides
// whether the tone counts as speech, and the listed lengths decide which recognition model is
// used. Checks cover both the replies and the files left in the project folder.
class RealTakeProof : public ::testing::Test {
 protected:
  // Each model costs a Python run, so they are made once for the suite and only copied by the
  // tests.
  static void SetUpTestSuite() {
    models_ = new testing::TempFolder;
    testing::make_recognizer(*models_ / "q8_0.bin", "q8_0");
    testing::make_recognizer(*models_ / "q5_0.bin", "q5_0");
    testing::make_detector(*models_ / "everywhere.bin", "everywhere");
    testing::make_detector(*models_ / "nowhere.bin", "nowhere");
  }
  static void TearDownTestSuite() {
    delete models_;
    models_ = nullptr;
  }

  // The models folder holds the given tiny files under catalogue names; the catalogue
  // lists the turbo model at `turbo_length` (its real length when 0), the others at theirs.
  void start(const std::vector<std::pair<std::string, std::string>>& files,
             std::uint64_t turbo_length = 0) {
    const fs::path folder = scratch_ / "models";
    fs::create_directories(folder);
    CataloguePack pack{"turbo", "MIT", {}};
    for (const auto& [name, tiny] : files) {
      fs::copy_file(*models_ / tiny, folder / name);
      std::uint64_t length = fs::file_size(folder / name);
      // Only the catalogue's length changes, not the file. With 12345 listed, the copy on disk no
      // longer matches its entry and the turbo model doesn't count as present.
      if (name == kTurboModelFile && turbo_length != 0) length = turbo_length;
      pack.files.push_back(std::make_shared<const ModelFile>(
          ModelFile{name, "https://127.0.0.1/" + name, std::string(64, 'a'), length}));
    }
    // The catalogue names all three files in every test. One that wasn't copied gets an entry of
    // 1000 bytes with nothing on disk, so it's known but absent.
    for (std::string_view name : {kTurboModelFile, kLargeModelFile, kVadModelFile}) {
      if (!fs::exists(folder / name)) {
        pack.files.push_back(std::make_shared<const ModelFile>(
            ModelFile{std::string(name), "https://127.0.0.1/m", std::string(64, 'a'), 1000}));
      }
    }
    install_takes(table_);
    install_auto(table_);
    harness_.state().manage(testing::folder_studio(scratch_.path(), Result<fs::path>(test::real_ffmpeg())));
    harness_.state().manage(std::make_shared<Auto>(folder, scratch_ / "settings.json", folder,
                                                   Catalogue{{pack}}, &linked_whisper_shim()));
    testing::write_project_record(scratch_.path(), "film-1");
    // The text of a line matters to its proof: A1's Ukrainian text settles the language to ask
    // for, while B2's leaves it to detection.
    scratch_.write(project() / "script.json",
                   R"({"lines":[{"id":"A1","text":"Привіт, світе"},{"id":"B2","text":"Hello"}]})");
  }

  fs::path project() const { return scratch_ / "library" / "film-1"; }

  // Three seconds of a quiet tone, 48 kHz 24-bit, stored as the line's next take.
  std::string save_take(const std::string& line) {
    std::vector<float> samples(3 * 48000);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      // A step of 0.03 radians at 48000 samples a second is a tone of about 229 Hz, at a fifth of
      // full scale.
      samples[i] = 0.2F * static_cast<float>(std::sin(static_cast<double>(i) * 0.03));
    }
    testing::ShellCall upload;
    upload.name = "save_take";
    const std::string wav = encode_wav24(samples, 48000);
    upload.body = std::vector<std::uint8_t>(wav.begin(), wav.end());
    // The counter ends the capture id, so two saves in one test never share one: the first ends in
    // 1, the second in 2.
    upload.headers = {{"x-project", "film-1"}, {"x-line", line},
                      {"x-capture", "0f3c2a9e-aaaa-4bbb-8ccc-00000000000" + std::to_string(++captures_)},
                      {"x-meta", "{}"}};
    const Json saved = testing::reply_json(harness_.invoke(std::move(upload)));
    // A failed save is recorded here and gives an empty file name, since ASSERT_TRUE can't be used
    // in a function that returns a value.
    EXPECT_TRUE(saved.contains("ok")) << saved.dump();
    return saved.contains("ok") ? saved["ok"]["file"].get<std::string>() : "";
  }

  Json proof_take(const std::string& file) {
    return testing::reply_json(harness_.invoke("proof_take", {{"id", "film-1"}, {"file", file}}));
  }

  static testing::TempFolder* models_;
  int captures_ = 0;
  testing::TempFolder scratch_;
  CommandTable table_;
  // Takes the address of table_, which start() fills only later. table_ is declared before it, so
  // it is constructed first and destroyed last.
  testing::InvokeHarness harness_{&table_};
};
testing::TempFolder* RealTakeProof::models_ = nullptr;

TEST_F(RealTakeProof, TheCraftedWordsAreHeardAndStoredWithTheTakesDigest) {
  start({{std::string(kTurboModelFile), "q8_0.bin"}, {std::string(kVadModelFile), "everywhere.bin"}});
  for (const std::string line : {"A1", "B2"}) {
    SCOPED_TRACE(line);
    const std::string take = save_take(line);
    const Json answer = proof_take(take);
    testing::record_answer("proof_take_" + line, answer);
    ASSERT_TRUE(answer.contains("ok")) << answer.dump();
    const Json& proof = answer["ok"];
    // The digest is computed afresh from the stored bytes, so the reply and session.json are both
    // held to the real file and not just to each other.
    const std::string bytes = read_existing_file(project() / "takes" / take).value();
    const Json session = read_json_file(project() / "session.json").value().value();
    EXPECT_EQ(proof["digest"], sha1_hex(bytes));
    EXPECT_EQ(session["takes"][take]["digest"], proof["digest"]);
    EXPECT_EQ(proof["model"], "turbo");
    EXPECT_EQ(proof["language"], "uk");  // asked for A1, detected for B2
    // Stops the test here if the count is wrong, because the checks below index both words.
    ASSERT_EQ(proof["words"].size(), 2U) << proof.dump();
    // The segment's <|0.00|> to <|2.00|> shared among the tokens, in milliseconds.
    EXPECT_EQ(proof["words"][0]["text"], "Hello,");
    EXPECT_EQ(proof["words"][0]["start"], 0.0);
    // "Hello," joins three of the four tokens, " Hel", "lo" and ",", so it takes 1.16 s of the 2 s
    // and leaves the rest to "world".
    EXPECT_EQ(proof["words"][0]["end"], 1.16);
    EXPECT_EQ(proof["words"][1]["text"], "world");
    EXPECT_EQ(proof["words"][1]["end"], 2.0);
    const auto stored = read_proof(proof_json_path(project(), take));
    // Two layers are checked: that reading succeeded, and that there was a proof to read.
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(proof_json(**stored), proof);
  }
  const Json listed = testing::reply_json(harness_.invoke("take_proofs", {{"id", "film-1"}, {"line", "A1"}}));
  testing::record_answer("take_proofs_A1", listed);
  ASSERT_TRUE(listed.contains("ok")) << listed.dump();
  // B2 has a proof by now as well, so a single entry shows that the listing is limited to the line
  // asked for.
  EXPECT_EQ(listed["ok"].size(), 1U);
  EXPECT_TRUE(listed["ok"].contains("A1-t1.wav"));
}

TEST_F(RealTakeProof, ASilentTakeGivesAnEmptyProofWrittenAllTheSame) {
  start({{std::string(kTurboModelFile), "q8_0.bin"}, {std::string(kVadModelFile), "nowhere.bin"}});
  const std::string take = save_take("B2");
  const Json answer = proof_take(take);
  testing::record_answer("proof_take_silent", answer);
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  // With no speech found there is nothing to detect a language from, so B2's proof keeps "auto"
  // where the test above got "uk".
  EXPECT_EQ(answer["ok"]["language"], "auto");
  EXPECT_EQ(answer["ok"]["words"], Json::array());
  const std::string digest = sha1_hex(read_existing_file(project() / "takes" / take).value());
  // Compared byte for byte, which fixes the key order, the two-space indent and the final newline
  // of the stored file.
  EXPECT_EQ(testing::read_bytes(proof_json_path(project(), take)),
            "{\n  \"digest\": \"" + digest +
                "\",\n  \"model\": \"turbo\",\n  \"language\": \"auto\",\n  \"words\": []\n}\n");
}

TEST_F(RealTakeProof, ATurboFileOfAnotherLengthFallsBackToLarge) {
  start({{std::string(kTurboModelFile), "q8_0.bin"},
         {std::string(kLargeModelFile), "q5_0.bin"},
         {std::string(kVadModelFile), "everywhere.bin"}},
        12345);
  const Json answer = proof_take(save_take("A1"));
  ASSERT_TRUE(answer.contains("ok")) << answer.dump();
  // Both tiny models say the same words, so this field alone tells which of them was used.
  EXPECT_EQ(answer["ok"]["model"], "large");
  EXPECT_EQ(answer["ok"]["words"].size(), 2U);
}

// The turbo file is present at the wrong length and the large one is listed without a file, so
// neither can be chosen.
TEST_F(RealTakeProof, WithoutEitherRecognitionModelTheProofIsRefused) {
  start({{std::string(kTurboModelFile), "q8_0.bin"}, {std::string(kVadModelFile), "everywhere.bin"}},
        12345);
  const Json refused = proof_take(save_take("A1"));
  testing::record_answer("proof_take_no_model", refused);
  EXPECT_EQ(refused, Json({{"err", {{"code", "proof.modelMissing"}}}}));
  // The refusal comes before anything is written: not even the folder for proofs is created.
  EXPECT_FALSE(fs::exists(project() / "proof"));
}

}  // namespace
}  // namespace dubdesk
