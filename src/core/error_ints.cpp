#include "core/error_ints.hpp"

#include <string>
#include <utility>

namespace dubdesk {

AppError with_int(AppError error, std::string_view key, std::int32_t value) {
  return with_long(std::move(error), key, value);
}

AppError with_long(AppError error, std::string_view key, std::int64_t value) {
  // operator[] keeps the position of a key that is already set.
  error.params[std::string(key)] = value;
  return error;
}

}  // namespace dubdesk
