#pragma once
// The error a failed system call left in errno, as an error code.
#include <cerrno>
#include <system_error>

namespace dubdesk {

inline std::error_code last_error() { return {errno, std::system_category()}; }

}  // namespace dubdesk
