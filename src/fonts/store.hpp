#pragma once
#include <filesystem>
#include <string>
#include <utility>

namespace dubdesk {

// The base address of the font catalogue's CDN that this build was made with.
const std::string& built_in_font_cdn();

// The managed state of the font store: the folder of added and downloaded fonts, and the
// CDN base address that downloads go to (the build's own unless a test points it elsewhere).
struct Store {
  explicit Store(std::filesystem::path folder, std::string cdn_base = built_in_font_cdn())
      : folder(std::move(folder)), cdn_base(std::move(cdn_base)) {}
  const std::filesystem::path folder;
  const std::string cdn_base;
};

}  // namespace dubdesk
