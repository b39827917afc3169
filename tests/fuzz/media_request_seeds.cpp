// Seeds for the media request fuzzer: request heads and Range values in their usual forms.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Writes each string below to a file of its own, seed-0 to seed-5, in the folder given as the
// argument. The folder is made if absent but not emptied, so other files in it stay.
int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path folder = argv[1];
  std::filesystem::create_directories(folder);
  const std::vector<std::string> seeds = {
      "GET /0123abcd/proj-1/picture.mp4 HTTP/1.1\r\nHost: 127.0.0.1:4000\r\nRange: bytes=0-",
      "HEAD /s/p/master/mix.wav?t=3 HTTP/1.0\r\nHost: 127.0.0.1:1\r\nConnection: keep-alive, close",
      "POST /s/p/x HTTP/1.1\r\nHost: h\r\nContent-Length: 5\r\nOrigin: app://localhost",
      "bytes=-500",
      " bytes= +10 - 20 ",
      "bytes=0-1,5-9",
  };
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    // Binary mode keeps each \r\n as exactly two bytes on platforms that translate line ends.
    std::ofstream(folder / ("seed-" + std::to_string(i)), std::ios::binary) << seeds[i];
  }
  return 0;
}
