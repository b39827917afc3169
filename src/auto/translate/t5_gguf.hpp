#pragma once
// The translator's GGUF reader. The tensor library's own reader refuses tensor names of 64
// bytes or more, and the T5 names of the position bias tables are longer
// ("encoder.block.0.layer.0.SelfAttention.relative_attention_bias.weight"), so the file is
// read here into the library's tensors, kept by their full names.
#include <filesystem>
#include <map>
#include <string>

#include "auto/translate/t5_tensors.hpp"
#include "core/error.hpp"

namespace dubdesk {

struct GgufTensors {
  GgmlContextPtr context;
  std::map<std::string, ggml_tensor*, std::less<>> by_name;
};

// Versions 2 and 3: the header, the metadata (passed over but for the alignment), the
// tensor table and every tensor's data. "auto.translate" ("detail") for a file that cannot
// be opened, is not GGUF, is cut short or describes tensors it cannot hold; what was read
// is freed.
Result<GgufTensors> read_gguf(const std::filesystem::path& path);

}  // namespace dubdesk
