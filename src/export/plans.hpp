#pragma once
// The delivery plans waiting for their export, kept under numeric tokens.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "core/error.hpp"
#include "core/guarded.hpp"
#include "export/delivery/delivery_records.hpp"

namespace dubdesk {

// What write mode needs to plan the delivery again; the plan itself is not kept.
struct PlanRequest {
  std::string id;
  std::filesystem::path destination;
  PackageOptions options;
};

inline constexpr std::size_t kMaxPlans = 4;

// The managed state of the delivery plans: at most four, the smallest token evicted first.
struct Plans {
  Guarded<std::map<std::uint64_t, std::shared_ptr<const PlanRequest>>> plans;
  std::atomic<std::uint64_t> counter{0};  // the last token taken; the first is 1
};

// Takes the next token before the lock, so concurrent plans get distinct tokens, then
// keeps the request under it. "internal" "poisoned lock" (the token is spent).
Result<std::uint64_t> keep_plan(Plans& plans, PlanRequest request);

// The request of the token, removed; none when the store does not hold it.
Result<std::optional<std::shared_ptr<const PlanRequest>>> take_plan(Plans& plans,
                                                                    std::uint64_t token);

}  // namespace dubdesk
