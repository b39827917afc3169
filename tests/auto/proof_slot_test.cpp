// The recognition model kept between take proofs, and how proofs, their cancel and the
// automation jobs stop one another (or do not).
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "auto/auto_jobs.hpp"
#include "auto/proof_rig.hpp"
#include "auto/track_recognizers.hpp"
#include "core/files.hpp"

namespace dubdesk::test {
namespace {

namespace fs = std::filesystem;

const Json kNull = Json({{"ok", nullptr}});

// proof() returns the task's own result, and proof_command() the JSON reply of the registered
// command. Both use the same slot, so tests mix them freely.
class ProofSlot : public ProofTest {
 protected:
  std::string model_path(std::string_view name) const { return (rig.models() / name).string(); }
  Json proof_command() { return rig.invoke("proof_take", {{"id", kProject}, {"file", take}}); }
};

// The second proof finds the turbo model in the slot and loads nothing. The slot holds one model,
// so loading the large one frees the first.
TEST_F(ProofSlot, OneModelLoadsOnceAndTheOtherReplacesIt) {
  speech_at({1.0F, 2.0F});
  ASSERT_TRUE(proof());
  ASSERT_TRUE(proof());
  EXPECT_EQ(rig.fake.loaded_paths, std::vector<std::string>{model_path(kTurboModelFile)});
  EXPECT_EQ(rig.fake.contexts_freed, 0);
  EXPECT_EQ(kept_model(), kTurboModelFile);

  // The file is looked at for each proof, even when its model is already loaded: at 4095 of 4096
  // bytes turbo no longer counts, and the large model is taken.
  rig.shorten_model(std::string(kTurboModelFile));
  const auto large = proof();
  ASSERT_TRUE(large) << error_text(large.error());
  EXPECT_EQ(large->model, "large");
  EXPECT_EQ(rig.fake.loaded_paths,
            (std::vector<std::string>{model_path(kTurboModelFile), model_path(kLargeModelFile)}));
  EXPECT_EQ(rig.fake.contexts_freed, 1);
  EXPECT_EQ(kept_model(), kLargeModelFile);
}

// The old model is let go even though its replacement fails to load, so the slot ends up empty
// instead of holding a model that was not asked for. The proof stored earlier must survive the
// failure.
TEST_F(ProofSlot, AModelThatDoesNotLoadLeavesTheSlotEmpty) {
  ASSERT_TRUE(proof());
  const std::string earlier = testing::read_bytes(proof_file());
  rig.shorten_model(std::string(kTurboModelFile));
  rig.fake.loads = false;
  const auto failed = proof();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ErrorCode::AutoModelLoad);
  EXPECT_EQ(kept_model(), "");
  // Equal counts mean that no context leaks, however many were made.
  EXPECT_EQ(rig.fake.contexts_freed, rig.fake.contexts_made);
  EXPECT_EQ(testing::read_bytes(proof_file()), earlier);
}

TEST_F(ProofSlot, CancellingWhileIdleFreesTheModelAndTheNextProofLoadsItAgain) {
  ASSERT_EQ(proof_command()["ok"]["model"], "turbo");
  EXPECT_EQ(rig.invoke("proof_cancel", Json::object()), kNull);
  EXPECT_EQ(kept_model(), "");
  EXPECT_EQ(rig.fake.contexts_freed, 1);
  ASSERT_TRUE(proof_command().contains("ok"));
  // The same path twice: the cancel really dropped the model, so the second proof had to load it
  // again.
  EXPECT_EQ(rig.fake.loaded_paths.size(), 2U);
  EXPECT_EQ(kept_model(), kTurboModelFile);
}

TEST_F(ProofSlot, CancellingDuringRecognitionEndsTheProofAndWritesNothing) {
  // Not a valid proof, just bytes that show whether the file was touched.
  rig.scratch.write(proof_file(), "earlier");
  speech_at({1.0F, 2.0F});
  Json cancelled;
  // The hook runs inside the recognition, so the proof cannot go on until the cancel has answered.
  // A cancel that waited for the proof to end would hang here.
  rig.fake.during_transcribe = [&] { cancelled = rig.invoke("proof_cancel", Json::object()); };
  const Json answer = proof_command();
  EXPECT_EQ(cancelled, kNull);
  EXPECT_EQ(answer, Json({{"err", {{"code", "cancelled"}}}}));
  EXPECT_EQ(testing::read_bytes(proof_file()), "earlier");
  EXPECT_EQ(kept_model(), "");
  EXPECT_EQ(rig.fake.contexts_freed, rig.fake.contexts_made);
}

// The cancel answers while a proof loads its model, without waiting for the load; the
// loading proof then frees what it holds itself.
TEST_F(ProofSlot, CancellingDuringALoadDoesNotWaitForIt) {
  // Fills the slot before the hook is set. Shortening turbo then forces the next proof to load the
  // large model, which is the load the cancel falls into.
  ASSERT_TRUE(proof());
  rig.shorten_model(std::string(kTurboModelFile));
  speech_at({1.0F, 2.0F});
  std::future<Json> cancel;
  bool answered_during_load = false;
  rig.fake.during_load = [&] {
    // The cancel runs on its own thread with a bounded wait: if it did wait for the load, the hook
    // would give up after 20 seconds and the test would fail instead of locking up.
    cancel = std::async(std::launch::async,
                        [&] { return rig.invoke("proof_cancel", Json::object()); });
    answered_during_load = cancel.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  };
  const auto made = proof();
  // Shows that the hook ran at all; get() on an empty future is undefined.
  ASSERT_TRUE(cancel.valid());
  EXPECT_TRUE(answered_during_load);
  EXPECT_EQ(cancel.get(), kNull);
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().code, ErrorCode::Cancelled);
  EXPECT_EQ(kept_model(), "");
  // Turbo from the first proof and large from the cancelled one, both freed.
  EXPECT_EQ(rig.fake.contexts_made, 2);
  EXPECT_EQ(rig.fake.contexts_freed, 2);
}

TEST_F(ProofSlot, ANewerProofSupersedesAnOlderOne) {
  speech_at({1.0F, 2.0F});
  Json newer;
  rig.fake.during_transcribe = [&] {
    // Just the first recognition starts a newer proof. Without this check the newer proof's own
    // recognition would start another, and so on without end.
    if (rig.fake.recognitions.size() == 1) newer = proof_command();
  };
  const auto older = proof();
  ASSERT_FALSE(older);
  EXPECT_EQ(older.error().code, ErrorCode::Cancelled);
  ASSERT_TRUE(newer.contains("ok")) << newer.dump();
  // The file must hold the newer proof's words; the older one, which finishes last, may not write
  // over them.
  const auto stored = read_proof(proof_file());
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ(proof_json(**stored), newer["ok"]);
  // The newer proof loaded a model of its own and kept it; the older one freed its own.
  EXPECT_EQ(rig.fake.contexts_made, 2);
  EXPECT_EQ(rig.fake.contexts_freed, 1);
  EXPECT_EQ(kept_model(), kTurboModelFile);
}

// Jobs and proofs are cancelled separately. The first half cancels the job in the middle of a
// proof, which still completes; the second half checks that running a proof leaves a job's ticket
// current.
TEST_F(ProofSlot, ProofsAndAutomationJobsDoNotStopEachOther) {
  speech_at({1.0F, 2.0F});
  const JobTicket job = rig.automation->job_counter.begin();
  Json stopped;
  rig.fake.during_transcribe = [&] { stopped = rig.invoke("auto_cancel", Json::object()); };
  const auto made = proof();
  ASSERT_TRUE(made) << error_text(made.error());
  EXPECT_EQ(stopped, kNull);
  EXPECT_EQ(made->words.size(), 1U);
  EXPECT_TRUE(read_proof(proof_file()).value());
  EXPECT_TRUE(job.stale());  // by the cancel, not by the proof

  const JobTicket next = rig.automation->job_counter.begin();
  // Left in place, the hook would call auto_cancel again and make the new ticket stale, whatever
  // the proof did.
  rig.fake.during_transcribe = nullptr;
  ASSERT_TRUE(proof());
  EXPECT_FALSE(next.stale());
}

// begin_job does more than job_counter.begin(), which the test above uses: it also empties the
// slot, so a job does not start with a proof's model still in memory.
TEST_F(ProofSlot, StartingAJobFreesTheKeptModel) {
  ASSERT_TRUE(proof());
  ASSERT_EQ(kept_model(), kTurboModelFile);
  begin_job(*rig.automation);
  EXPECT_EQ(kept_model(), "");
  EXPECT_EQ(rig.fake.contexts_freed, 1);
}

}  // namespace
}  // namespace dubdesk::test
