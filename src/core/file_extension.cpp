#include "core/file_extension.hpp"

#include <algorithm>
#include <string>

#include "core/utf8.hpp"

namespace dubdesk {

bool has_extension_in(const std::filesystem::path& path,
                      std::span<const std::string_view> extensions) {
  std::string ext = path.extension().string();
  if (ext.size() < 2 || utf8_lossy(ext) != ext) return false;
  ext.erase(0, 1);
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

}  // namespace dubdesk
