/*
 * Reads the length a WAV header declares and whether the file really holds that much data, without
 * judging the format. The fixture gives each test its own folder; the table test writes a built
 * image there and compares the whole result. The last test passes paths that are no regular file,
 * which have to give the empty result without hanging.
 */
#include "audio_file/header_seconds.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "audio_file/wav_builder.hpp"

namespace dubdesk {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::first_bytes;
using test::data_chunk;
using test::fmt_chunk;
using test::wav_image;

// The random number keeps runs in progress at the same time out of each other's folders, and
// TearDown removes the folder with all that a test left in it.
class WavHeaderSeconds : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("dubdesk-wav-head-" + std::to_string(std::random_device{}()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path write(const std::string& name, const Bytes& bytes) {
    const fs::path path = dir_ / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before its path is returned.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
    return path;
  }

  fs::path dir_;
};

struct HeadCase {
  std::string name;
  Bytes file;
  WavHead head;
};

TEST_F(WavHeaderSeconds, GivesTheDeclaredLengthAndWhetherTheFileHoldsIt) {
  // 48000 Hz, 24 bit: 144,000 data bytes are one second.
  const Bytes second = wav_image({fmt_chunk(), data_chunk(144000)});
  // The form takes 12 bytes, the fmt chunk with its header 24 and the data header 8, so samples
  // start at 44.
  const std::size_t data_start = 12 + 24 + 8;
  Bytes zero_align = wav_image({fmt_chunk({.block_align = 0}), data_chunk(6)});
  Bytes header_only = wav_image({});

  // Seconds are the declared data bytes over block align over rate: 8000 / 2 / 16000 = 0.25. The
  // flag is false with a length when the data is cut short, and false with zero when no length can
  // be had. A 4000-byte LIST puts the data header at 4044 to 4051, inside the first 4096 bytes;
  // one of 5000 puts it at 5044, out of reach.
  const std::vector<HeadCase> cases = {
      {"complete file", second, {true, 1.0}},
      {"data stops short of its header", first_bytes(second, data_start + 100000), {false, 1.0}},
      {"bytes after the data", [&] {
         Bytes longer = second;
         longer.resize(longer.size() + 10);
         return longer;
       }(), {true, 1.0}},
      {"16 bit at 16000 Hz", wav_image({fmt_chunk({.rate = 16000, .bits = 16}), data_chunk(8000)}),
       {true, 0.25}},
      // The header is read, not checked: stereo and a lying RIFF size still give a length.
      {"format not checked", wav_image({fmt_chunk({.channels = 2, .bits = 16}), data_chunk(192000)}, 99),
       {true, 1.0}},
      {"odd chunk before fmt is stepped over with its pad",
       wav_image({{"JUNK", Bytes(3, 0xEE)}, fmt_chunk(), data_chunk(72000)}), {true, 0.5}},
      {"data header inside the head, samples beyond it",
       wav_image({fmt_chunk(), {"LIST", Bytes(4000, 0x20)}, data_chunk(480000)}), {true, 480000.0 / 3 / 48000}},
      {"data header beyond the first 4096 bytes",
       wav_image({fmt_chunk(), {"LIST", Bytes(5000, 0x20)}, data_chunk(6)}), {false, 0.0}},
      {"no fmt before data", wav_image({data_chunk(6), fmt_chunk()}), {false, 0.0}},
      {"zero block align", zero_align, {false, 0.0}},
      {"zero rate", wav_image({fmt_chunk({.rate = 0, .byte_rate = 1}), data_chunk(6)}), {false, 0.0}},
      {"fmt cut short of its fields", first_bytes(wav_image({fmt_chunk()}), 12 + 8 + 13), {false, 0.0}},
      {"no data chunk", wav_image({fmt_chunk()}), {false, 0.0}},
      {"RIFF and WAVE but under 20 bytes", header_only, {false, 0.0}},
      {"not RIFF", Bytes(64, 'x'), {false, 0.0}},
      {"empty file", {}, {false, 0.0}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    const fs::path path = write("case" + std::to_string(i) + ".wav", cases[i].file);
    EXPECT_EQ(wav_header_seconds(path), cases[i].head);
  }
}

TEST_F(WavHeaderSeconds, AnythingButAReadableFileGivesNothing) {
  fs::create_directory(dir_ / "folder.wav");
  EXPECT_EQ(wav_header_seconds(dir_ / "missing.wav"), WavHead{});
  EXPECT_EQ(wav_header_seconds(dir_ / "folder.wav"), WavHead{});

  // A FIFO with no writer must not block the caller.
  const fs::path fifo = dir_ / "fifo.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The call runs on its own thread so that a hang can be timed out; a deferred future would never
  // become ready in wait_for.
  auto head = std::async(std::launch::async, [&] { return wav_header_seconds(fifo); });
  // Opening the FIFO for both reading and writing supplies the writer a blocked open waits for,
  // and closing it ends the read. Without that, get below would wait forever.
  if (head.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    // Release the blocked reader so the test can end, then fail.
    const int unblock = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ::close(unblock);
    ADD_FAILURE() << "wav_header_seconds blocked on a FIFO";
  }
  EXPECT_EQ(head.get(), WavHead{});
}

}  // namespace
}  // namespace dubdesk
