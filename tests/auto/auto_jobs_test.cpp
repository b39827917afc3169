// Tickets over the two counters of the automation state, and the proof model that every
// job start frees.
#include "auto/auto_jobs.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "auto/commands.hpp"
#include "core/command/command_table.hpp"
#include "support/fake_whisper.hpp"
#include "support/invoke_harness.hpp"
#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

using testing::InvokeHarness;
using testing::reply_json;

class AutoJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    install_auto(table_);
    harness_.state().manage(automation_);
  }

  // A kept model of the scripted recogniser, whose frees it counts.
  void keep_model(const std::string& file) {
    auto model = load_whisper_model(recognizer_.shim(), scratch_ / "models" / file);
    ASSERT_TRUE(model);
    auto slot = automation_->proof_model.lock();
    ASSERT_TRUE(slot);
    **slot = ProofModel{file, std::move(*model)};
  }
  bool slot_empty() { return !automation_->proof_model.read_ignoring_poison()->has_value(); }
  int freed() const { return recognizer_.contexts_freed; }

  testing::TempFolder scratch_;
  testing::FakeWhisper recognizer_;  // outlives the state, which may still hold a model
  std::shared_ptr<Auto> automation_ =
      std::make_shared<Auto>(scratch_ / "models", scratch_ / "settings.json", scratch_ / "models");
  CommandTable table_;
  InvokeHarness harness_{&table_};
};

TEST_F(AutoJobs, EachStepStalesOnlyTheTicketsOfItsOwnCounter) {
  struct Case {
    std::string step;
    bool job_stale;
    bool proof_stale;
  };
  const std::vector<Case> cases = {
      {"newer job", true, false},
      {"auto_cancel", true, false},
      {"proof start", false, true},
      {"proof cancel", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const JobTicket job = begin_job(*automation_);
    const JobTicket proof = automation_->proof_counter.begin();
    ASSERT_FALSE(job.stale());
    ASSERT_FALSE(proof.stale());
    std::optional<JobTicket> newer;
    if (c.step == "newer job") newer = begin_job(*automation_);
    if (c.step == "auto_cancel") {
      EXPECT_EQ(reply_json(harness_.invoke("auto_cancel")), Json({{"ok", nullptr}}));
    }
    if (c.step == "proof start") automation_->proof_counter.begin();
    if (c.step == "proof cancel") automation_->proof_counter.cancel();
    EXPECT_EQ(job.stale(), c.job_stale);
    EXPECT_EQ(proof.stale(), c.proof_stale);
    EXPECT_EQ(job.check().has_value(), !c.job_stale);
    if (newer) EXPECT_FALSE(newer->stale()) << "the newest job runs on";
  }
}

TEST_F(AutoJobs, ACancelWithNothingRunningLeavesTheNextJobBe) {
  EXPECT_EQ(reply_json(harness_.invoke("auto_cancel")), Json({{"ok", nullptr}}));
  const JobTicket next = begin_job(*automation_);
  EXPECT_FALSE(next.stale());
  EXPECT_EQ(next.generation, 2u);
}

TEST_F(AutoJobs, AJobStartFreesTheKeptModelAndACancelDoesNot) {
  keep_model("ggml-large-v3-q5_0.bin");
  keep_model("ggml-large-v3-turbo-q8_0.bin");  // the replaced model is freed at once
  EXPECT_EQ(freed(), 1);
  EXPECT_EQ(reply_json(harness_.invoke("auto_cancel")), Json({{"ok", nullptr}}));
  EXPECT_FALSE(slot_empty());
  EXPECT_EQ(freed(), 1);

  // The job fails its first check (its files are missing): the model is gone all the same.
  const JobTicket job = begin_job(*automation_);
  EXPECT_TRUE(slot_empty());
  EXPECT_EQ(freed(), 2);
  EXPECT_FALSE(require_model_files(scratch_ / "models", builtin_catalogue().packs[0].files));
  EXPECT_FALSE(job.stale());
}

TEST_F(AutoJobs, DroppingFromAPoisonedSlotLeavesItAsItIs) {
  keep_model("ggml-large-v3-q5_0.bin");
  drop_proof_model(*automation_);
  EXPECT_TRUE(slot_empty());
  EXPECT_EQ(freed(), 1);
  drop_proof_model(*automation_);  // an empty slot stays empty
  EXPECT_EQ(freed(), 1);

  keep_model("ggml-large-v3-q5_0.bin");
  try {
    auto slot = automation_->proof_model.lock();
    throw std::runtime_error("a proof failed while holding the slot");
  } catch (const std::runtime_error&) {
  }
  ASSERT_TRUE(automation_->proof_model.poisoned());
  drop_proof_model(*automation_);
  const JobTicket job = begin_job(*automation_);
  EXPECT_FALSE(job.stale());
  EXPECT_FALSE(slot_empty());
  EXPECT_EQ(freed(), 1);  // the state frees what its slot still holds when it goes
}

}  // namespace
}  // namespace dubdesk
