#pragma once
// "manifest.json", the last file of a voice delivery: the project, revision, template and
// processing it was made with, the film's time base, the roles, every clip with its
// placement, the missing lines, the raw takes and the report files. The next delivery into
// the same folder reads its revision, timecode origin and clips back.
#include "core/error.hpp"
#include "core/json/json.hpp"
#include "export/delivery/delivery_records.hpp"

namespace dubdesk {

// The manifest's object, keys in their fixed order; values of the project and cues
// documents are copied as they stand.
Json delivery_manifest(const DeliveryContext& context);

// Writes it pretty-printed as <staging>/"manifest.json".
Status write_delivery_manifest(const DeliveryContext& context);

}  // namespace dubdesk
