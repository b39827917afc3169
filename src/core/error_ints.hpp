#pragma once
// Error parameters that carry signed whole numbers; AppError's own builders add only
// texts and unsigned numbers.
#include <cstdint>
#include <string_view>

#include "core/error.hpp"

namespace dubdesk {

// Sets the parameter to the number (a negative value stays negative) and gives the
// error back.
AppError with_int(AppError error, std::string_view key, std::int32_t value);
AppError with_long(AppError error, std::string_view key, std::int64_t value);

}  // namespace dubdesk
