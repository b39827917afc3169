#pragma once
// Opening the chosen separation model as its separator.
#include <filesystem>
#include <memory>

#include "auto/catalogue.hpp"
#include "core/error.hpp"
#include "separate/separator.hpp"

namespace dubdesk {

inline constexpr std::string_view kBanditModel = "bandit-v2-multi-48k.onnx";
inline constexpr std::string_view kHtdemucsModel = "htdemucs.onnx";

// The band-split separator for the band-split model's entry, the waveform separator for
// any other, by the entry's name (the file is not looked into for it). The errors of
// open_model_session; "auto.modelLoad" ("file", "detail") for a model without its output
// ("masks", "sources") and for a declared size whose chunks would be shorter than 512
// frames or longer than 60 s at the model's rate, which could not be run sensibly.
Result<std::unique_ptr<Separator>> load_separator(const std::filesystem::path& models,
                                                  const ModelFile& entry);

}  // namespace dubdesk
