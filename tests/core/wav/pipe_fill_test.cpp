/*
 * Drives fill_from_pipe with a scripted reader in place of a real pipe, so short reads,
 * interruptions and failures come in a fixed order. Each test then compares the bytes placed and
 * how much of the script was used, which shows when the fill stopped reading.
 */
#include "core/wav/pipe_fill.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <numeric>
#include <string>
#include <variant>
#include <vector>

namespace dubdesk {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Plays back a script of reads: each step hands over bytes (at most what is asked; the rest
// stays for the next read) or fails with an errno. An empty script is the end of the stream.
class ScriptedReader : public ByteReader {
 public:
  using Step = std::variant<Bytes, int>;
  explicit ScriptedReader(std::vector<Step> steps) : steps_(steps.begin(), steps.end()) {}

  tl::expected<std::size_t, std::error_code> read(std::span<std::uint8_t> into) override {
    ++reads;
    if (steps_.empty()) return 0;
    if (const int* error = std::get_if<int>(&steps_.front())) {
      // Copied out first, because error points into the step that pop_front destroys.
      const int code = *error;
      steps_.pop_front();
      return tl::unexpected(std::error_code(code, std::system_category()));
    }
    Bytes& bytes = std::get<Bytes>(steps_.front());
    const std::size_t count = std::min(into.size(), bytes.size());
    std::copy_n(bytes.begin(), count, into.begin());
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    // A step leaves the script only when its bytes are used up, so one read never joins two steps
    // and a partly read step still counts as left.
    if (bytes.empty()) steps_.pop_front();
    return count;
  }

  std::size_t left() const { return steps_.size(); }
  // Counts every call, including those that fail or meet the end.
  std::size_t reads = 0;

 private:
  std::deque<Step> steps_;
};

// Consecutive values let neighbouring chunks form one run, so a lost, repeated or misplaced byte
// shows up in the comparison.
Bytes counting(std::uint8_t from, std::size_t count) {
  Bytes bytes(count);
  std::iota(bytes.begin(), bytes.end(), from);
  return bytes;
}

struct Fill {
  std::string name;
  std::vector<ScriptedReader::Step> script;
  std::size_t buffer;
  Bytes placed;
  std::size_t steps_left;  // what the fill must leave unread
};

TEST(WavPipeFill, FillsUntilFullOrTheStreamEnds) {
  // In the second case the first read takes 6 bytes and the next asks for the 2 still free; 2 of
  // the 4 remain, so one step is left.
  const std::vector<Fill> cases = {
      {"short reads add up", {counting(0, 3), counting(3, 2), counting(5, 3)}, 8, counting(0, 8), 0},
      {"stops when full and reads no further", {counting(0, 6), counting(6, 4)}, 8, counting(0, 8), 1},
      {"end of stream gives a short count", {counting(0, 3), counting(3, 2)}, 8, counting(0, 5), 0},
      {"interrupted reads are retried", {counting(0, 2), EINTR, EINTR, counting(2, 6)}, 8, counting(0, 8), 0},
      {"an empty stream", {}, 8, {}, 0},
      {"an empty buffer reads nothing", {counting(0, 4)}, 0, {}, 1},
  };
  for (const Fill& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedReader reader(c.script);
    // The filler 0xEE occurs in none of the expected bytes, so a count that covers unwritten
    // places is noticed.
    Bytes buffer(c.buffer, 0xEE);
    const Result<std::size_t> filled = fill_from_pipe(reader, buffer);
    ASSERT_TRUE(filled.has_value()) << error_text(filled.error());
    ASSERT_EQ(*filled, c.placed.size());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*filled)), c.placed);
    EXPECT_EQ(reader.left(), c.steps_left);
  }
}

TEST(WavPipeFill, AReadFailureIsTheBedUnreadableError) {
  // Unlike EINTR, these codes end the fill.
  for (const int code : {EIO, EBADF}) {
    SCOPED_TRACE(code);
    ScriptedReader reader({counting(0, 4), code, counting(4, 4)});
    Bytes buffer(8);
    const Result<std::size_t> filled = fill_from_pipe(reader, buffer);
    ASSERT_FALSE(filled.has_value());
    EXPECT_EQ(filled.error().code, ErrorCode::MixBedUnreadable);
    EXPECT_EQ(filled.error().params,
              Json({{"detail", std::error_code(code, std::system_category()).message()}}));
    // One read gives 4 bytes and the second fails; a third would mean that the fill went on after
    // the error.
    EXPECT_EQ(reader.reads, 2u);
  }
}

}  // namespace
}  // namespace dubdesk
