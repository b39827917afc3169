#pragma once
#include <filesystem>
#include <utility>

namespace dubdesk {

// The managed state of the spool: its folder of parked captures, which are its only state.
struct Spool {
  explicit Spool(std::filesystem::path folder) : folder(std::move(folder)) {}
  const std::filesystem::path folder;
};

}  // namespace dubdesk
