/*
 * Reports whether there is an update feed and which update was found; a successful answer carries
 * both keys, with `found` null when there is none.
 */
#include "app/inline_commands.hpp"
#include "update/feed.hpp"

namespace dubdesk {

Result<Json> update_state(CommandEnv&, Updates& updates, Studio& studio) {
  const bool feed = update_feed_url(studio.settings_file).has_value();
  Json found = nullptr;
  {
    auto held = updates.held.lock();
    if (!held) return Unexpected(poisoned_lock_error());
    if ((*held)->found) {
      found = update_info_json(update_info(*(*held)->found, (*held)->file.has_value()));
    }
  }
  Json out = Json::object();
  out["feed"] = feed;
  out["found"] = std::move(found);
  return out;
}

}  // namespace dubdesk
