#pragma once
// The identity of a file's content as cheap as its metadata: size and modification time,
// for keys that must change when the file is replaced or rewritten.
#include <filesystem>
#include <string>

namespace dubdesk {

// "<size>:<modification time in ns since 1970>" (0 for an earlier time), or "-" when the
// metadata cannot be read. Links are followed.
std::string file_stamp(const std::filesystem::path& path);

}  // namespace dubdesk
