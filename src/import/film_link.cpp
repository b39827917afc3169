/*
 * Makes the hard link with one linkat call, following a symbolic film path, and returns errno on
 * failure.
 */
#include "import/film_link.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace dubdesk {

std::error_code link_film(const std::filesystem::path& film, const std::filesystem::path& link) {
  if (::linkat(AT_FDCWD, film.c_str(), AT_FDCWD, link.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    return {errno, std::system_category()};
  }
  return {};
}

}  // namespace dubdesk
