#pragma once
// Raw sample files: little-endian 32-bit floats with no header, as renders cache them.
#include <filesystem>
#include <vector>

#include "core/error.hpp"

namespace dubdesk {

// Every whole sample of the file (a trailing part of fewer than 4 bytes is dropped); "io"
// with the system's text when it cannot be read.
Result<std::vector<float>> read_f32_file(const std::filesystem::path& path);

}  // namespace dubdesk
