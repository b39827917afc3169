#pragma once
// The options of a dialogue markup run as the web application sends them: the spoken
// language, whether to translate, which recognition model and how many voices.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/command/arg_decode.hpp"
#include "core/json/record_reader.hpp"

namespace dubdesk {

enum class RecognitionModel { Turbo, Large };

struct MarkupOptions {
  std::optional<std::string> language;  // a recogniser language code; none: stored or detected
  bool translate = false;
  RecognitionModel model = RecognitionModel::Turbo;
  std::optional<std::uint32_t> speakers;  // none: the diarizer decides
  bool operator==(const MarkupOptions&) const = default;
};

// The catalogue's recognition file of the model.
std::string_view recognition_file(RecognitionModel model);

// {"language", "translate", "model", "speakers"}, "translate" and "model" required, the
// model "turbo" or "large" (or an object of that one key with null), or an array of all
// four values in that order. Unknown keys and values of another type are refused.
Read<MarkupOptions> markup_options_from_value(const Json& value);

template <>
struct ArgDecoder<MarkupOptions> {
  static constexpr std::string_view kType = "MarkupOptions";
  static Decoded<MarkupOptions> decode(const Json& value);
};

}  // namespace dubdesk
