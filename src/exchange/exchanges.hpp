#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "core/guarded.hpp"

namespace dubdesk {

struct ExchangeEntry;  // what an inspection token stands for

// The managed state of the inspected exchange sources, kept under their tokens.
struct Exchanges {
  Guarded<std::map<std::uint64_t, std::shared_ptr<const ExchangeEntry>>> entries;
};

}  // namespace dubdesk
