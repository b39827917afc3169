/*
 * Keeps a few plan requests in a locked map between planning and export, each under its own token.
 * Taking a request removes it, so a token works once.
 */
#include "export/plans.hpp"

#include <utility>

namespace dubdesk {

Result<std::uint64_t> keep_plan(Plans& plans, PlanRequest request) {
  const std::uint64_t token = plans.counter.fetch_add(1) + 1;
  auto lock = plans.plans.lock();
  if (!lock) return Unexpected(std::move(lock).error());
  auto& kept = **lock;
  // The map is ordered by token, so its first entry is the smallest: with 1 to 4 held, keeping 5
  // drops 1.
  kept.insert_or_assign(token, std::make_shared<const PlanRequest>(std::move(request)));
  while (kept.size() > kMaxPlans) kept.erase(kept.begin());
  return token;
}

Result<std::optional<std::shared_ptr<const PlanRequest>>> take_plan(Plans& plans,
                                                                    std::uint64_t token) {
  auto lock = plans.plans.lock();
  if (!lock) return Unexpected(std::move(lock).error());
  // Lookup and removal are one step under the lock, so two callers with the same token cannot both
  // get the request.
  auto found = (*lock)->extract(token);
  if (!found) return std::nullopt;
  return std::move(found.mapped());
}

}  // namespace dubdesk
