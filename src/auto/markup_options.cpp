/*
 * Reads the markup options from JSON through one table of fields, which serves both the object and
 * the array form. The command decoder wraps that reader and turns its error into text.
 */
#include "auto/markup_options.hpp"

#include <array>
#include <utility>

#include "auto/track_recognizers.hpp"

namespace dubdesk {
namespace {

// Keep these names in the order of the RecognitionModel members.
constexpr std::array<std::string_view, 2> kModelNames = {"turbo", "large"};

}  // namespace

std::string_view recognition_file(RecognitionModel model) {
  return model == RecognitionModel::Turbo ? kTurboModelFile : kLargeModelFile;
}

Read<MarkupOptions> markup_options_from_value(const Json& value) {
  // The order of the fields is also the order of the array form. The trailing false marks a field
  // that an object may leave out.
  static constexpr std::array<Field<MarkupOptions>, 4> kFields = {{
      {"language", optional_member<&MarkupOptions::language, read_text>, false},
      {"translate", member<&MarkupOptions::translate, read_bool>},
      {"model", member<&MarkupOptions::model, read_enum<RecognitionModel, kModelNames>>},
      {"speakers", optional_member<&MarkupOptions::speakers, read_u32>, false},
  }};
  // The array form gives all four values, the optional ones as null.
  if (value.is_array() && value.size() < kFields.size()) {
    // Only a short array is caught here: three values fail with length 3, while an object goes on
    // to read_record.
    return invalid_length(value.size(), "struct Options with 4 elements");
  }
  return read_record<MarkupOptions>(value, "struct Options", kFields);
}

Decoded<MarkupOptions> ArgDecoder<MarkupOptions>::decode(const Json& value) {
  auto options = markup_options_from_value(value);
  if (!options) return tl::unexpected(json_error_text(options.error()));
  return std::move(*options);
}

}  // namespace dubdesk
