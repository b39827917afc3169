// Writes the seed corpus of the WAV reader's fuzzer into the folder given as the only
// argument: accepted files of each layout and a few near misses.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "audio_file/wav_builder.hpp"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using namespace dubdesk::test;
  if (argc != 2) {
    std::cerr << "usage: wav_seeds <folder>\n";
    return 2;
  }
  const fs::path folder = argv[1];
  fs::remove_all(folder);
  fs::create_directories(folder);

  const std::vector<Bytes> seeds = {
      wav_image({fmt_chunk({.bits = 16}), data_chunk(32, 0x7F)}),
      wav_image({fmt_chunk({.rate = 44100}), {"LIST", Bytes(9, 'i')}, data_chunk(30, 0x80)}),
      wav_image({{"fmt ", extensible_body({.rate = 96000})}, data_chunk(24, 0x01)}),
      wav_image({{"fmt ", extensible_body({}, kFloatSubFormat)}, data_chunk(12)}),
      wav_image({data_chunk(6), fmt_chunk()}),
      wav_image({fmt_chunk({.bits = 16}), data_chunk(5)}),
      wav_image({fmt_chunk(), {"data", Bytes(6), 600}}),
      wav_image({fmt_chunk(), data_chunk(6)}, 1),
  };
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(folder / ("seed" + std::to_string(i) + ".wav"), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
    if (!out) {
      std::cerr << "cannot write " << folder << "\n";
      return 1;
    }
  }
  return 0;
}
