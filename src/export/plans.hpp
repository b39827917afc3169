#pragma once
#include <cstdint>
#include <map>
#include <memory>

#include "core/guarded.hpp"

namespace dubdesk {

struct PlanRequest;  // a delivery request kept for its export

// The managed state of the delivery plans, kept under their tokens.
struct Plans {
  Guarded<std::map<std::uint64_t, std::shared_ptr<const PlanRequest>>> plans;
};

}  // namespace dubdesk
