// Any bytes handed to the package reader as a package file: it answers one of its own
// errors or a checked manifest, and a member read never yields more than its cap.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "package/package_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace dubdesk;
  const int fd = ::memfd_create("package", MFD_CLOEXEC);
  if (fd < 0) __builtin_trap();
  if (::write(fd, data, size) != static_cast<ssize_t>(size)) __builtin_trap();
  auto package = open_package("/proc/self/fd/" + std::to_string(fd));
  ::close(fd);
  if (!package) {
    const ErrorCode code = package.error().code;
    if (code != ErrorCode::ExchangeNotPackage && code != ErrorCode::ExchangeCorrupt &&
        code != ErrorCode::ExchangeFormat && code != ErrorCode::RequestInvalid &&
        code != ErrorCode::TakeNoteTooLong) {
      __builtin_trap();
    }
    return 0;
  }
  if (!validate_manifest(package->manifest)) __builtin_trap();
  for (const char* name : {"script.json", "film.json", "session.json", "picture.mp4", "takes/L1-t1.wav"}) {
    for (const std::uint64_t cap : {std::uint64_t{0}, std::uint64_t{16}, std::uint64_t{1} << 20}) {
      const auto bytes = read_member(*package, name, cap);
      if (bytes && *bytes && (*bytes)->size() > cap) __builtin_trap();
      if (!bytes && bytes.error().code != ErrorCode::ExchangeCorrupt) __builtin_trap();
    }
  }
  return 0;
}
