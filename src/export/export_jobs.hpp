#pragma once
// Masters, mix exports, premasters and stem deliveries are one kind of job: they run side by
// side (each joins the kind), export_cancel stops them all, and so does the studio's close.
#include <string_view>

namespace dubdesk {

inline constexpr std::string_view kExportJob = "export";

}  // namespace dubdesk
