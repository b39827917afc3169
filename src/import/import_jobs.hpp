#pragma once
// Film imports and track measurements are one kind of job, so starting either stops a
// running one of the two, and import_cancel stops both.
#include <string_view>

namespace dubdesk {

inline constexpr std::string_view kImportJob = "import";

}  // namespace dubdesk
