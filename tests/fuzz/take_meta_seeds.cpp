// Writes the seed corpus of the take metadata fuzzer into the folder given as the only
// argument: records of every member type and a few faults.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

// Writes each metadata sample to a numbered .json file in a freshly emptied folder, and stops with
// exit code 1 at the first failed write.
int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::cerr << "usage: take_meta_seeds <folder>\n";
    return 2;
  }
  const fs::path folder = argv[1];
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::vector<std::string> seeds = {
      R"({"filmStart":12.5,"measured":null,"nudge":0.04,"preroll":1.2,"peak":-3.1,"rms":-20.5,)"
      R"("lufs":-23.0,"voice":[0.2,1.9],"variant":"short","rate":48000,"clock":"picture",)"
      R"("syncWarn":true,"inLatencyMs":12,"beepLeak":-50.5,"guideLeak":-40.0,"rating":4,)"
      R"("note":"quiet \"one\"\n","kind":"comp","created":"2025-03-01T14:22:33Z",)"
      R"("capture":"0f3c2a9e-1111-4222-8333-444455556666","textKey":"cbf29ce484222325",)"
      R"("rev":3,"author":"Ann","batch":"b-1","pass":"0f3c2a9e-1111-4222-8333-444455556667"})",
      R"({"recipe":[{"take":"L1-t1.wav","from":0,"to":1.5,"at":0,"fade":0.01}],)"
      R"("parts":["L1-t1.wav","L1-t2.wav"]})",
      R"({"source":"L1-t1.wav","edits":[{"op":"heal","from":1,"to":2,"lo":20,"hi":900,"db":-6},)"
      R"({"to":3,"op":"gain","from":2,"db":3},["cut",1.5,2.0]]})",
      R"({"breaths":{"v":1,"ranges":[[480,960]]},"tone":[1,"L2-t1.wav",[]],)"
      R"("qc":{"v":3,"clipped":2,"clips":[0.5],"floor":null,"snr":40.5,"plosives":[]}})",
      R"([1e-7,2,3,4,5,6,7,[1,2],"full",44100,{"none":null}])",
      R"({"rate":1,"rate":2})",
      "{\n  \"voice\": [1, 2, 3]\n}",
  };
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream out(folder / ("seed" + std::to_string(i) + ".json"), std::ios::binary);
    // The size is passed explicitly, so the bytes written do not depend on a terminator.
    out.write(seeds[i].data(), static_cast<std::streamsize>(seeds[i].size()));
    if (!out) {
      std::cerr << "cannot write seed " << i << "\n";
      return 1;
    }
  }
  return 0;
}
