// Writes the seed corpus of the redaction fuzzer into the folder given as the only
// argument: paths of each kind, addresses, e-mails and media names.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::cerr << "usage: scrub_seeds <folder>\n";
    return 2;
  }
  const fs::path folder = argv[1];
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::vector<std::string> seeds = {
      "Error in c:/users/editor/Documents/My Film/take 3.wav",
      "see /home/guest/x.mp4 and ann@example.org",
      "GET http://127.0.0.1:4000/0123456789abcdef/p/takes/L1-t2.wav",
      "D:\\Films\\Case 12\\takes\\1-3.wav: C:\\Program Files\\Thing\\thing.exe",
      "at /work/src/telemetry/scrub.cpp:12:5 (\"~/x y/z.flac\") [a=/b/c.txt:1]",
      "/home/editor/Documents/Client Acme Contract.docx",
  };
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(folder / ("seed" + std::to_string(i) + ".txt"), std::ios::binary);
    out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
    if (!out) {
      std::cerr << "cannot write seed " << i << "\n";
      return 1;
    }
  }
  return 0;
}
