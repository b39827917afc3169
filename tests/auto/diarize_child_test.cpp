// The diarization worker's parent side against small shell scripts standing in for the
// worker: what they answer, how they fail, and a worker that never answers.
#include "auto/diarize/diarize_child.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/temp_folder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using testing::read_bytes;
using testing::TempFolder;

std::size_t thread_count() {
  std::size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task")) ++n;
  return n;
}

class DiarizeChild : public ::testing::Test {
 protected:
  // A worker script with the given body; it records its arguments first.
  DiarizeRequest worker(const std::string& body, std::optional<std::uint32_t> voices = std::nullopt) {
    const fs::path script = temp_ / "worker.sh";
    temp_.write(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (temp_ / "args").string() + "'\n" + body + "\n");
    fs::permissions(script, fs::perms::owner_all);
    return DiarizeRequest{script, "/m/seg.onnx", "/m/emb.onnx", voices};
  }
  static SharedSamples samples(std::size_t count) {
    return std::make_shared<const std::vector<float>>(count, 0.25f);
  }
  static std::string detail(const AppError& error) { return error.params.at("detail").get<std::string>(); }

  TempFolder temp_;
  JobCounter jobs_;
  JobTicket ticket_ = jobs_.begin();
};

TEST_F(DiarizeChild, ReadsTheTurnsOfAWorkerThatTookAllSamples) {
  // The worker answers only when every byte arrived: 40000 samples are 160000 bytes.
  const DiarizeRequest request = worker(
      "n=$(wc -c)\n[ \"$n\" -eq 160000 ] && printf 'ok\\n1.5 2.25 0\\n3 4 1\\n' || echo \"err got $n\"", 3);
  const auto turns = diarize_child(request, samples(40000), ticket_);
  ASSERT_TRUE(turns) << error_text(turns.error());
  EXPECT_EQ(*turns, (std::vector<DiarizeSegment>{{1.5, 2.25, 0}, {3, 4, 1}}));
  EXPECT_EQ(read_bytes(temp_ / "args"), "--diarize\n/m/seg.onnx\n/m/emb.onnx\n3\n");
}

TEST_F(DiarizeChild, NoVoicesAreSentAsZero) {
  const auto turns = diarize_child(worker("cat >/dev/null; echo ok"), samples(10), ticket_);
  ASSERT_TRUE(turns) << error_text(turns.error());
  EXPECT_TRUE(turns->empty());
  EXPECT_EQ(read_bytes(temp_ / "args"), "--diarize\n/m/seg.onnx\n/m/emb.onnx\n0\n");
}

TEST_F(DiarizeChild, FailuresOfTheWorkerBecomeItsErrors) {
  struct Case {
    std::string body;
    std::string detail;
  };
  const std::vector<Case> cases = {
      {"cat >/dev/null; echo 'err diarization failed'", "diarization failed"},
      {"cat >/dev/null; exit 3", "the child crashed"},
      {"cat >/dev/null; kill -SEGV $$", "the child crashed"},
      {"cat >/dev/null; printf 'ok\\n1.5  2.25 0\\n'", "unreadable answer"},
      {"cat >/dev/null; printf 'ok\\n\\377\\n'", "stream did not contain valid UTF-8"},
      // Exits at once without reading a byte of the megabyte it is sent.
      {"printf 'err went early\\n'", "went early"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    const auto turns = diarize_child(worker(c.body), samples(1 << 18), ticket_);
    ASSERT_FALSE(turns);
    EXPECT_EQ(turns.error().code, ErrorCode::AutoDiarize);
    EXPECT_EQ(detail(turns.error()), c.detail);
  }
}

TEST_F(DiarizeChild, AWorkerThatCannotStartIsAnError) {
  DiarizeRequest request = worker("echo ok");
  request.executable = temp_ / "missing";
  const auto turns = diarize_child(request, samples(1), ticket_);
  ASSERT_FALSE(turns);
  EXPECT_EQ(turns.error().code, ErrorCode::AutoDiarize);
}

TEST_F(DiarizeChild, CancellingKillsAndReapsAWorkerThatNeverReads) {
  const std::size_t threads_before = thread_count();
  // Never reads its input, so the feeding thread stays blocked on a full pipe.
  const DiarizeRequest request = worker("echo $$ > '" + (temp_ / "pid").string() + "'\nexec sleep 1000");
  std::thread canceller([&] {
    while (read_bytes(temp_ / "pid").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    jobs_.cancel();
  });
  const auto turns = diarize_child(request, samples(1 << 20), ticket_);
  canceller.join();
  ASSERT_FALSE(turns);
  EXPECT_EQ(turns.error().code, ErrorCode::Cancelled);

  const pid_t pid = std::stoi(read_bytes(temp_ / "pid"));
  EXPECT_EQ(::kill(pid, 0), -1) << "the worker is still there (running or not reaped)";
  EXPECT_EQ(errno, ESRCH);
  // The feeding and reading threads end on the broken pipes.
  for (int i = 0; i < 2000 && thread_count() > threads_before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(thread_count(), threads_before);
}

TEST_F(DiarizeChild, StreamsFourHoursOfSamplesWithoutDeadlock) {
  // Four hours at 16 kHz; the worker answers with the byte count it read.
  const std::size_t count = std::size_t{4} * 3600 * 16000;
  const auto turns = diarize_child(worker("echo \"err $(wc -c)\""), samples(count), ticket_);
  ASSERT_FALSE(turns);
  EXPECT_EQ(detail(turns.error()), std::to_string(count * sizeof(float)));
}

}  // namespace
}  // namespace dubdesk
