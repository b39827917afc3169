// Writes the seed corpora of the script text fuzzers: the folder given as the only argument
// gets "srt", "ass" and "txt" subfolders with small files of each kind.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

// Writes a table of subtitle and plain text samples to disk, one subfolder for each kind and one
// numbered file for each sample. The first failed write ends the run with exit code 1.
int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::cerr << "usage: script_text_seeds <folder>\n";
    return 2;
  }
  const fs::path folder = argv[1];
  struct Seeds {
    const char* kind;
    std::vector<std::string> files;
  };
  // The third srt sample needs its explicit length of 6, since its zero bytes would otherwise end
  // the string; FF FE is the UTF-16 little-endian mark. Its literal is split because \xFE followed
  // directly by 1 would be read as one longer escape. The last txt sample is not valid UTF-8.
  const std::vector<Seeds> all = {
      {"srt",
       {"1\r\n00:00:01,000 --> 00:00:02,000\r\n<i>ANNA: Hi</i> &amp; bye\r\n\r\n2\r\n"
        "00:00:03,000 --> 00:00:04,000\r\nBob: {\\an8}Yes\r\n",
        "WEBVTT\n\nNOTE x\n\nid\n00:01.000 --> 00:02.000 align:start\n<v.loud Anna>Hi\n"
        "00:03.000 --> 00:04.000\n{\\p1}m 0 0 l 1 1{\\p0}\n",
        std::string("\xFF\xFE" "1\0\n\0", 6)}},
      {"ass",
       {"[Script Info]\nTitle: t\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, "
        "MarginR, MarginV, Effect, Text\nDialogue: 0,0:00:01.00,0:00:03.50,Default,Anna,0,0,0,,"
        "Hi, there\\Nfriend\nComment: 0,x\nDialogue: 0,0:00:04.00,0:00:05.00,,,0,0,0,,"
        "{\\p1}m 0 0 l 100 0{\\p0}\n",
        "[events]\nFormat: Start, End, Actor, Text\nDialogue: 1:02.5,0:00:01,Bob,{\\i1}x\\hy\n"}},
      {"txt",
       {"00:01:02:10 - 00:01:04:00 ANNA: Hello there\nand more\n\n12:30 — Bob: Hi\nBob: Yes\n",
        "\xCF\xF0\xE8\xE2\xE5\xF2: \xC4\xE0\r\nplain line\r\n"}},
  };
  for (const auto& seeds : all) {
    const fs::path sub = folder / seeds.kind;
    // Just this kind's subfolder is cleared, so anything else in the given folder stays.
    fs::remove_all(sub);
    fs::create_directories(sub);
    for (std::size_t i = 0; i < seeds.files.size(); ++i) {
      std::ofstream out(sub / ("seed" + std::to_string(i)), std::ios::binary);
      out << seeds.files[i];
      if (!out) {
        std::cerr << "cannot write " << sub << "\n";
        return 1;
      }
    }
  }
  return 0;
}
