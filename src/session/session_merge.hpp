#pragma once
// A saved session merged with the stored one: what the native side writes into
// session.json (the takes it stored, the fields it owns of each take, the pre-roll and
// the room tones) is taken from the stored document, so a save can neither drop a take
// stored in the meantime nor change what the native side wrote about a take.
#include "core/json/json.hpp"

namespace dubdesk {

// Changes `fresh` (the saved session as JSON) in place; `stored` is session.json as read
// (null when absent). Keys keep their places; keys new to `fresh` are appended.
void merge_stored_session(Json& fresh, const Json& stored);

}  // namespace dubdesk
