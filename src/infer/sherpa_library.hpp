#pragma once
// The speech-processing library "libsherpa-onnx-c-api.so", opened once from beside the
// running executable; its diarization (infer/sherpa_diarization.hpp) and speaker-embedding
// (infer/sherpa_embedding.hpp) calls are resolved from the one handle.
#include <dlfcn.h>

#include "core/error.hpp"

namespace dubdesk {

// The file name of the library in the executable's folder.
inline constexpr const char* kSherpaLibraryName = "libsherpa-onnx-c-api.so";

// The library's handle; it stays loaded until the process ends. Failure: "internal" with
// "the diarization library did not load: " and the loader's reason.
Result<void*> open_sherpa_library();

// The same failure for a call the library does not have, with the loader's reason.
AppError sherpa_loader_failure();

// Resolves one call by name into a function pointer; false when the library lacks it.
template <class Fn>
bool resolve_sherpa(void* library, const char* name, Fn& into) {
  into = reinterpret_cast<Fn>(dlsym(library, name));
  return into != nullptr;
}

}  // namespace dubdesk
