// Proofing a take over a scripted recogniser: the real tool decodes takes stored by
// save_take; the recogniser's script says where speech is and what was heard.
#include "auto/proof/proof_take.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "auto/auto_jobs.hpp"
#include "auto/proof/proof_record.hpp"
#include "auto/proof_rig.hpp"
#include "auto/track_recognizers.hpp"
#include "core/digest.hpp"
#include "core/files.hpp"
#include "project/project_claim.hpp"
#include "support/json_values.hpp"

namespace dubdesk::test {
namespace {

namespace fs = std::filesystem;

using ProofTake = ProofTest;

TEST_F(ProofTake, ReturnsAndStoresTheWordsOnTheTakesTimeLine) {
  // Two chunks (more than 28 s apart): the second heard in the language the first reported.
  take = rig.save_take("A1", tone(34.0));
  // The fixture has already stored a first take of A1, so this one is numbered 2, and the proof
  // file below takes its name.
  ASSERT_EQ(take, "A1-t2.wav");
  // A flat list of start and end times in seconds, two for each stretch of speech.
  speech_at({1.2346F, 2.0F, 32.0625F, 33.0F});
  const auto made = proof(take);
  ASSERT_TRUE(made) << error_text(made.error());
  const std::string bytes = read_existing_file(rig.project() / "takes" / take).value();
  const Json session = read_json_file(rig.project() / "session.json").value().value();
  // The proof's digest must be the one the session holds for the take, since a listing of proofs
  // later matches them by it.
  EXPECT_EQ(session["takes"][take]["digest"], sha1_hex(bytes));
  const Proof expected{sha1_hex(bytes), "turbo", "en",
                       {Word{1.235, 1.735, "Hello", 0.75F}, Word{32.063, 32.563, "Hello", 0.75F}}};
  EXPECT_EQ(*made, expected);
  const auto stored = read_proof(rig.project() / "proof" / "A1-t2.json");
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ(**stored, expected);
  // 16 kHz samples from each chunk's start to its end.
  using Asked = std::vector<std::pair<int, std::string>>;
  // A start is cut down to a whole sample: 1.2346 s * 16000 = 19753.6 becomes 19753, and 32000 -
  // 19753 = 12247. The second chunk is 0.9375 s * 16000 = 15000.
  EXPECT_EQ(rig.fake.recognitions, (Asked{{12247, "uk"}, {15000, "en"}}));
  EXPECT_EQ(rig.fake.vad_path, (rig.models() / std::string(kVadModelFile)).string());
  // One load of the model serves both chunks.
  EXPECT_EQ(rig.fake.loaded_paths,
            std::vector<std::string>{(rig.models() / std::string(kTurboModelFile)).string()});
}

// The limit is 0.1 s * 16000 = 1600 samples and is inclusive: 1600 are recognised, 800 are not.
// The fixture's take lasts 4 s, so speech from 3.5 s to 9 s is cut to 0.5 s, or 8000 samples, and
// speech from 4.5 s has nothing left.
TEST_F(ProofTake, ChunksShorterThanATenthOfASecondAreNotRecognised) {
  const struct {
    const char* name;
    std::vector<float> spans;
    std::vector<int> recognised;  // samples of each recognition
  } cases[] = {
      {"800 samples", {1.0F, 1.05F}, {}},
      {"1600 samples", {1.0F, 1.1F}, {1600}},
      {"a chunk past the end is cut at it", {3.5F, 9.0F}, {8000}},
      {"a chunk wholly past the end", {4.5F, 9.0F}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake keeps its calls from one case to the next, so they are cleared first.
    rig.fake.recognitions.clear();
    speech_at(c.spans);
    const auto made = proof();
    ASSERT_TRUE(made) << error_text(made.error());
    std::vector<int> recognised;
    for (const auto& [samples, language] : rig.fake.recognitions) recognised.push_back(samples);
    EXPECT_EQ(recognised, c.recognised);
    // Each recognised chunk brings one scripted word, so a skipped chunk must leave no word behind
    // either.
    EXPECT_EQ(made->words.size(), c.recognised.size());
  }
}

// With no speech nothing is recognised, so the proof keeps the language that would have been asked
// for. One Cyrillic letter in either text of the line gives "uk"; otherwise, or when the line is
// not found, it is "auto". The line id must match whole: A12 does not serve for A1.
TEST_F(ProofTake, ASilentTakeGivesAnEmptyProofInTheLanguageAsked) {
  const struct {
    const char* name;
    std::vector<std::vector<std::string>> script;  // none: no script.json
    bool with_script;
    std::string language;
  } cases[] = {
      {"a Cyrillic text", {{"A1", "Привіт"}}, true, "uk"},
      {"one Cyrillic letter in the short text", {{"A1", "Hello", "ї"}}, true, "uk"},
      {"Latin letters only", {{"A1", "Hello", "Hi"}}, true, "auto"},
      {"an empty text", {{"A1", ""}}, true, "auto"},
      {"the line not in the script", {{"A12", "Привіт"}}, true, "auto"},
      {"no script", {}, false, "auto"},
  };
  speech_at({});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The script of the case before would otherwise still be there for the case without one.
    fs::remove(rig.project() / "script.json");
    if (c.with_script) rig.write_script(c.script);
    const auto made = proof();
    ASSERT_TRUE(made) << error_text(made.error());
    EXPECT_EQ(made->language, c.language);
    EXPECT_TRUE(made->words.empty());
    EXPECT_TRUE(rig.fake.recognitions.empty());
    // Silence is a result and not an error, so a file is written for it too.
    const auto stored = read_proof(proof_file());
    ASSERT_TRUE(stored && *stored);
    EXPECT_EQ(**stored, *made);
  }
}

// A name is accepted when it is a plain take name of a regular file directly in "takes". Paths,
// another letter case, a folder with a take's name and a take present just in the trash are all
// reported as missing; a file that exists but does not parse as WAV has its own code.
TEST_F(ProofTake, RefusalsNameTheTakeAndSupersedeARunningProof) {
  fs::create_directories(rig.project() / "takes" / "trash");
  fs::copy_file(rig.project() / "takes" / take, rig.project() / "takes" / "trash" / "A1-t2.wav");
  rig.scratch.write(rig.project() / "takes" / "A1-t3.wav", "RIFF, but no more");
  fs::create_directories(rig.project() / "takes" / "A1-t4.wav");
  const struct {
    const char* file;
    ErrorCode code;
  } cases[] = {
      {"../A1-t1.wav", ErrorCode::TakeMissing},   {"trash/A1-t2.wav", ErrorCode::TakeMissing},
      {"A1-t2.wav", ErrorCode::TakeMissing},      {"A1-t1.WAV", ErrorCode::TakeMissing},
      {"notes.wav", ErrorCode::TakeMissing},      {"A1-t4.wav", ErrorCode::TakeMissing},
      {"A1-t3.wav", ErrorCode::WavCorrupt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // Stands for a proof already under way. Its ticket must go stale even though the new request
    // is refused, so the new ticket is taken whether or not the name is good.
    const JobTicket running = rig.automation->proof_counter.begin();
    const auto made = proof(c.file);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().code, c.code);
    if (c.code == ErrorCode::TakeMissing) {
      // The text is the code, a blank and the parameters as compact JSON, such as take.missing
      // {"take":"A1-t4.wav"}.
      EXPECT_EQ(error_text(made.error()), compact(Json({{"take", c.file}})).insert(0, "take.missing "));
    }
    EXPECT_TRUE(running.stale());
  }
  // A refusal comes before any model is loaded and leaves no empty proof folder behind.
  EXPECT_FALSE(fs::exists(rig.project() / "proof"));
  EXPECT_TRUE(rig.fake.loaded_paths.empty());
}

TEST_F(ProofTake, TheLargeModelStandsInForTurboAndBothMissingIsRefused) {
  speech_at({});
  // A model file of the wrong length counts as missing, so the large one is used and named in the
  // proof.
  rig.shorten_model(std::string(kTurboModelFile));
  const auto large = proof();
  ASSERT_TRUE(large) << error_text(large.error());
  EXPECT_EQ(large->model, "large");
  EXPECT_EQ(rig.fake.loaded_paths,
            std::vector<std::string>{(rig.models() / std::string(kLargeModelFile)).string()});
  // Without the large model (turbo still of another length), or without the detector.
  const std::vector<std::string> names = {std::string(kLargeModelFile), std::string(kVadModelFile)};
  for (const std::string& missing : names) {
    SCOPED_TRACE(missing);
    // The bytes are put back at the end of the round, so that the second round lacks the detector
    // alone.
    const std::string kept = testing::read_bytes(rig.models() / missing);
    fs::remove(rig.models() / missing);
    const auto refused = proof();
    ASSERT_FALSE(refused);
    EXPECT_EQ(error_text(refused.error()), "proof.modelMissing");
    rig.scratch.write(rig.models() / missing, kept);
  }
  // Still the one load from the first proof: missing files are noticed before anything is loaded.
  EXPECT_EQ(rig.fake.loaded_paths.size(), 1U);
}

// A clock that moves a second at each reading and runs the step at its n-th reading.
SteadyNow stepping_clock(int n, std::function<void()> step) {
  // The count and the time are shared pointers because the closure is copied: the copies must go
  // on counting together, and the lambda can change them without being mutable.
  auto readings = std::make_shared<int>(0);
  auto time = std::make_shared<std::chrono::steady_clock::time_point>();
  return [=] {
    // The step runs once, before the n-th time is returned; an empty function is skipped.
    if (++*readings == n && step) step();
    return *time += std::chrono::seconds(1);
  };
}

TEST_F(ProofTake, AClaimedProjectDelaysTheWrite) {
  rig.scratch.write(proof_file(), "earlier");
  speech_at({1.0F, 2.0F});
  auto claim = claim_project(*rig.studio, kProject);
  ASSERT_TRUE(claim);
  std::string seen_while_claimed;
  // An optional lets the clock's step release the claim by reset() while the proof is still
  // waiting for it.
  std::optional<ProjectClaim> held(std::move(*claim));
  // At the third reading the old file must still be whole. The claim is then released, and the
  // same proof goes on to write its result without being asked again.
  const auto made = proof(take, stepping_clock(3, [&] {
    seen_while_claimed = testing::read_bytes(proof_file());
    held.reset();
  }));
  ASSERT_TRUE(made) << error_text(made.error());
  EXPECT_EQ(seen_while_claimed, "earlier");
  EXPECT_EQ(read_proof(proof_file()).value(), *made);
}

TEST_F(ProofTake, AClaimThatStaysEndsTheProofAndLeavesTheEarlierFile) {
  speech_at({1.0F, 2.0F});
  // With no step the clock alone runs past the 5 s limit, a second at each reading, so the test
  // need not wait that long. The other two cases make the proof's ticket stale at the second
  // reading, well before the limit, and the answer is then Cancelled and not ProjectBusy.
  const struct {
    const char* name;
    std::function<void()> meanwhile;
    ErrorCode code;
  } cases[] = {
      {"busy for more than 5 s", nullptr, ErrorCode::ProjectBusy},
      {"superseded meanwhile", [this] { rig.automation->proof_counter.begin(); },
       ErrorCode::Cancelled},
      {"cancelled meanwhile", [this] { rig.invoke("proof_cancel", Json::object()); },
       ErrorCode::Cancelled},
  };
  // Held to the end of the test, so none of the cases can reach the write.
  auto claim = claim_project(*rig.studio, kProject);
  ASSERT_TRUE(claim);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rig.scratch.write(proof_file(), "earlier");
    const auto made = proof(take, stepping_clock(2, c.meanwhile));
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().code, c.code);
    EXPECT_EQ(testing::read_bytes(proof_file()), "earlier");
  }
}

}  // namespace
}  // namespace dubdesk::test
