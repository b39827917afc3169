#pragma once
// Fills a delivery's staging folder: every planned clip rendered (or copied from the
// previous delivery when carried), the optional per-line files and raw takes, the reports,
// and "manifest.json" last. Strictly one file at a time; the first failure ends it and is
// returned, and what was written stays for the builder to remove.
#include "core/error.hpp"
#include "export/delivery/delivery_records.hpp"

namespace dubdesk {

// Progress counts steps: two per plan file with `lines` (the clip and its line file), one
// without, and one per raw take; each step reports its line id, the end reports "".
Status write_stems_package(const DeliveryContext& context);

}  // namespace dubdesk
