/*
 * Maps each sample format to its fixed short name.
 */
#include "audio/device_layer.hpp"

namespace dubdesk {

std::string_view sample_format_name(SampleFormat format) {
  switch (format) {
    case SampleFormat::U8: return "u8";
    case SampleFormat::I16: return "i16";
    case SampleFormat::I24: return "i24";
    case SampleFormat::I32: return "i32";
    case SampleFormat::F32: return "f32";
    case SampleFormat::F64: return "f64";
  }
  // Reached only by a value outside the six enumerators.
  return "?";
}

}  // namespace dubdesk
