#pragma once
#include <filesystem>
#include <utility>

namespace dubdesk {

// The managed state of the font store: the folder of added and downloaded fonts.
struct Store {
  explicit Store(std::filesystem::path folder) : folder(std::move(folder)) {}
  const std::filesystem::path folder;
};

}  // namespace dubdesk
