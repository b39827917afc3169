// Writes the seed corpus of the model file fuzzer into the folder given as the only
// argument: small sound recognition and voice-activity files (f32 and q8_0 weights) and a
// few with a damaged size.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace {

class Bytes {
 public:
  Bytes& i32(std::int32_t value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
    return *this;
  }
  Bytes& text(const std::string& value) {
    out += value;
    return *this;
  }
  Bytes& zeros(std::size_t count) {
    out.append(count, '\0');
    return *this;
  }
  // One tensor record: dimension count, name length, type, sizes, name, data.
  Bytes& tensor(const std::string& name, std::int32_t type, std::int32_t elements, std::size_t data) {
    i32(1).i32(static_cast<std::int32_t>(name.size())).i32(type).i32(elements).text(name);
    return zeros(data);
  }
  std::string out;
};

std::string recognizer(std::int32_t type, std::int32_t mel_filters) {
  Bytes b;
  b.i32(0x67676d6c);
  for (std::int32_t field : {8, 4, 4, 1, 1, 4, 4, 1, 1, 4, 0}) b.i32(field);
  b.i32(mel_filters).i32(4).zeros(4 * 4 * 4);
  b.i32(2).i32(1).text("a").i32(1).text("b");
  // 640 elements hold the 608 the header implies.
  return type == 0 ? b.tensor("w", 0, 640, 640 * 4).out : b.tensor("w", 8, 640, 20 * 34).out;
}

// A detector whose header claims `layers` layers, of which the first `written` follow.
std::string detector(std::int32_t layers, std::int32_t written) {
  Bytes b;
  b.i32(0x67676d6c).i32(1).text("s").i32(6).i32(2).i32(0).i32(512).i32(64).i32(layers);
  for (std::int32_t l = 0; l < written; ++l) b.i32(2).i32(2).i32(3);
  b.i32(2).i32(2).i32(2).i32(1);
  return b.tensor("w", 0, 64, 64 * 4).out;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  if (argc != 2) {
    std::cerr << "usage: model_files_seeds <folder>\n";
    return 2;
  }
  const fs::path folder = argv[1];
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::vector<std::string> seeds = {recognizer(0, 4), recognizer(8, 4), recognizer(0, 1 << 30),
                                          detector(1, 1), detector(2, 2), detector(1 << 30, 2)};
  for (std::size_t i = 0; i < seeds.size(); ++i) {
    std::ofstream(folder / ("seed-" + std::to_string(i)), std::ios::binary) << seeds[i];
  }
  return 0;
}
