// Line translation as the automation job runs it. "write FOLDER": a translate pack of a
// random T5 model (4 + 4 layers of width 256, Q8_0 matrices) with the tests' tokenizer;
// "run FOLDER LINES": load the pack and translate LINES lines one after another; prints the
// thread count the run chose. run.sh times the whole process.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "auto/translate/t5_tensors.hpp"
#include "auto/translate/translate_line.hpp"
#include "auto/translate/translator.hpp"
#include "core/job/job_ticket.hpp"
#include "native/t5_fixture.hpp"

namespace {

using namespace dubdesk;

std::filesystem::path in(const char* folder, std::string_view name) {
  return std::filesystem::path(folder) / std::string(name);
}

int write_pack(const char* folder) {
  Json config = testing::successor_config();
  config["d_model"] = 256;
  config["d_kv"] = 64;
  config["d_ff"] = 1024;
  config["num_layers"] = 4;
  config["num_heads"] = 4;
  testing::write_gguf(in(folder, kTranslateWeightsFile), testing::random_t5(config, 5, GGML_TYPE_Q8_0, GGML_TYPE_F32));
  std::ofstream(in(folder, kTranslateConfigFile)) << config.dump();
  std::ofstream(in(folder, kTranslateTokenizerFile)) << testing::crafted_tokenizer().dump();
  return 0;
}

int run(const char* folder, int lines) {
  auto translator = load_translator(in(folder, kTranslateWeightsFile), in(folder, kTranslateTokenizerFile),
                                    in(folder, kTranslateConfigFile));
  if (!translator) {
    std::fprintf(stderr, "%s\n", translator.error().params.dump().c_str());
    return 1;
  }
  const JobCounter counter;
  const JobTicket ticket = counter.begin();
  std::size_t letters = 0;
  for (int i = 0; i < lines; ++i) {
    auto line = translate_line(*translator, "good morning, and a good evening to you " + std::to_string(i), ticket);
    if (!line) {
      std::fprintf(stderr, "%s\n", error_text(line.error()).c_str());
      return 1;
    }
    letters += line->size();
  }
  std::printf("threads %d: %d lines, %zu bytes\n", translator->model->threads, lines, letters);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "write") == 0) return write_pack(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "run") == 0) return run(argv[2], std::atoi(argv[3]));
  std::fprintf(stderr, "usage: translate_bench write FOLDER | run FOLDER LINES\n");
  return 2;
}
