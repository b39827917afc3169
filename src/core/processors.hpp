#pragma once

namespace dubdesk {

// The processors this process may run on (CI pins cores); 0 when the count cannot be read.
int processors_available();

}  // namespace dubdesk
