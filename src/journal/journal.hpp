#pragma once
#include <filesystem>
#include <utility>

namespace dubdesk {

// The managed state of the capture journals: their folder (created when first written).
struct Journal {
  explicit Journal(std::filesystem::path folder) : folder(std::move(folder)) {}
  const std::filesystem::path folder;
};

}  // namespace dubdesk
