// Writes the seed corpus of the package reader fuzzer into the folder given as the only
// argument: small packages of both kinds, stored and deflated, and a few faults.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/raw_zip.hpp"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  using dubdesk::testing::RawMember;
  if (argc != 2) {
    std::cerr << "usage: package_reader_seeds <folder>\n";
    return 2;
  }
  const fs::path folder = argv[1];
  // Clearing the folder keeps seeds of an earlier, longer list from lingering, so the argument
  // must not name a folder with other content.
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string roles =
      R"({"format":1,"kind":"roles","created":"x","source":{"project":"film","uid":"0123456789abcdef",)"
      R"("title":"Film"},"roles":[{"id":"A","name":"Anna"}],"lines":[{"id":"L1","role":"A"}],)"
      R"("preroll":2.0,"picture":true,"bed":false,"all":false,"roomTone":false})";
  const std::string takes =
      R"({"format":1,"kind":"takes","created":"x","source":{"project":"film","uid":"0123456789abcdef",)"
      R"("title":"Film"},"roles":[{"id":"A","name":"Anna"}],"lines":[{"id":"L1","role":"A"}],)"
      R"("author":"Ira","takes":[{"file":"L1-t1.wav","chosen":true,"meta":{"rate":48000}}],)"
      R"("all":false,"roomTone":false})";
  // The takes manifest names its file L1-t1.wav while the member is stored as takes/L1-t1.wav. The
  // third list has a manifest with nothing but format 2, where the full ones have 1, and the last
  // list holds exchange.json twice.
  const std::vector<std::vector<RawMember>> seeds = {
      {{"exchange.json", roles}, {"script.json", R"({"lines":[]})"}, {"film.json", R"({"fps":25})"},
       {"session.json", "{}"}, {"picture.mp4", std::string(256, 'p'), false}},
      {{"exchange.json", takes, false}, {"takes/L1-t1.wav", std::string(64, 'w'), false}},
      {{"exchange.json", R"({"format":2})"}},
      {{"exchange.json", roles, true, 10}},
      {{"exchange.json", roles}, {"exchange.json", roles}},
  };
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(folder / ("seed" + std::to_string(i) + ".dubdesk"), std::ios::binary);
    out << dubdesk::testing::raw_zip(seeds[i]);
    if (!out) {
      std::cerr << "cannot write seed " << i << "\n";
      return 1;
    }
  }
  return 0;
}
