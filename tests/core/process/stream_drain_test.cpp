#include "core/process/stream_drain.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "core/process/child_process.hpp"
#include "core/process/pipe_reader.hpp"
#include "core/process/scratch_folder.hpp"
#include "core/process/started_child.hpp"

namespace dubdesk {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(StreamDrain, TakesBothStreamsOfAChildThatFillsThemAtOnce) {
  // Each stream is far beyond a pipe's capacity, and the child writes them interleaved:
  // reading one to its end before the other would leave both sides waiting.
  Child child = started(ChildCommand{
      .program = "/bin/sh",
      .args = {"-c",
               "i=0; while [ $i -lt 64 ]; do head -c 131072 /dev/zero; "
               "head -c 131072 /dev/zero >&2; i=$((i+1)); done; printf '\\377end' >&2"},
      .output = ChildStream::Pipe,
      .error = ChildStream::Pipe,
  });
  StreamDrain errors;
  ASSERT_FALSE(errors.start(std::move(child.error)));
  PipeReader output(child.output.get());
  const std::string out = read_to_end(output);
  ASSERT_EQ(child.wait().value_or(-1), 0);
  const std::string err = errors.finish();
  EXPECT_EQ(out.size(), 64u * 131072);
  EXPECT_EQ(err.size(), 64u * 131072 + 4);
  EXPECT_TRUE(err.ends_with("\xFF" "end"));
}

TEST(StreamDrain, LetsGoOfAStreamThatIsStillOpen) {
  Child child = started(ChildCommand{
      .program = "/bin/sleep", .args = {"30"}, .error = ChildStream::Pipe});
  const auto begun = Clock::now();
  {
    StreamDrain errors;
    ASSERT_FALSE(errors.start(std::move(child.error)));
  }
  EXPECT_LT(Clock::now() - begun, 10s);  // far below the sleep's thirty seconds
}

TEST(StreamDrain, EndsAndClosesOnAFailedRead) {
  // A descriptor that cannot be read (a write-only file) stands for a pipe whose read fails.
  const test::ScratchFolder folder;
  const auto file = folder.write("sink", "");
  UniqueFd write_only(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
  ASSERT_TRUE(write_only);
  StreamDrain drain;
  ASSERT_FALSE(drain.start(std::move(write_only)));
  EXPECT_EQ(drain.finish(), "");
}

}  // namespace
}  // namespace dubdesk
