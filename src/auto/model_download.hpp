#pragma once
// auto_download: the catalogue files of the chosen packs that the models folder lacks,
// fetched over HTTPS into their partial files, resumed from what an earlier run left, and
// put in place only once their length and digest are the catalogue's.
#include <string>
#include <vector>

#include "auto/auto_state.hpp"
#include "core/error.hpp"
#include "core/host/emitter.hpp"

namespace dubdesk {

// Every id is resolved before the job begins ("request.invalid" "no model pack " + id, and
// no running job is stopped). Then, holding the models folder, the job begins and sends
// "job" events {"project": "", "kind": "models", "stage": "download"} with the bytes done
// over the bytes to fetch; the last one is 1. A partial found at the start counts as done
// and its length is asked for with "Range: bytes=K-"; an answer other than 206 rewrites it
// from its first byte. Failures: "models.moving", "models.folder", "io", "models.download"
// (the request or the body failed, the partial kept), "models.size" (more bytes than the
// file lacks; the bytes within it kept), "models.write", "models.checksum" ("model"; the
// partial deleted), "cancelled" (the partial kept). Files finished before a failure stay.
Status auto_download_task(Auto& automation, Emitter& emitter, const std::vector<std::string>& packs);

}  // namespace dubdesk
