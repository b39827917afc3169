// Writes the seed corpus of the edit decision list fuzzer into the folder given as the only
// argument. The first byte of each seed picks the film's timing.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

// Exits with 2 on a wrong argument count and 1 when a seed cannot be written.
int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::cerr << "usage: edl_seeds <folder>\n";
    return 2;
  }
  const fs::path folder = argv[1];
  // Whatever the folder held is deleted, so the argument must name one kept for the seeds alone.
  fs::remove_all(folder);
  fs::create_directories(folder);

  // The leading bytes 0 to 3 pick the first four films. The zero byte needs an explicit length, or
  // the string would end before it. The other leading bytes are separate literals because a hex
  // escape would also take in the hex digits that follow, such as the F and C of "FCM".
  const std::vector<std::string> seeds = {
      std::string("\x00", 1) +
          "TITLE: Reel 1\r\nFCM: NON-DROP FRAME\r\n"
          "001  AX  V  C        01:00:00:00 01:00:10:00 01:00:00:00 01:00:10:00\r\n"
          "* FROM CLIP NAME: shot.mov\r\n"
          "002  AX  V  D  025   01:00:10:00 01:00:12:00 01:00:11:00 01:00:13:00\r\n"
          "M2   AX       050.0                01:00:10:00\r\n"
          "003  AX  A  C        01:00:40:00 01:00:41:00 01:00:50:00 01:00:51:00\r\n",
      "\x01"
      "FCM: DROP FRAME\n"
      "001  AX  AA/V  C  00:01:00;02 00:01:00;12 00:01:00;02 00:01:00;12\n"
      "002  AX  V  C  00:01:00;00 00:01:00;12 00:01:00;00 00:01:00;12\n",
      "\x02"
      "FCM: NDF\n001  AX  V  C  00:02:00:02 00:02:00:03 00:02:00:02 00:02:00:04\n",
      "\x03"
      "001  AX  A2  C  99:00:00:00 +99:00:00:01 00:00:00.00 00:00:00,01\n"
      "002  AX  A  C  00:00:01:00 00:00:00:10 00:00:00:00 00:00:00:01\n",
  };
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    // Binary mode keeps the bytes as given, including the \r\n line ends.
    std::ofstream out(folder / ("seed" + std::to_string(i) + ".edl"), std::ios::binary);
    out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
    // Also catches a file that did not open, since writing to it leaves the stream failed.
    if (!out) {
      std::cerr << "cannot write " << folder << "\n";
      return 1;
    }
  }
  return 0;
}
