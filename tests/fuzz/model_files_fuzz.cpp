// Any bytes handed to the recogniser's model file checks are judged without a crash, and a
// file they accept ends exactly where its last tensor does: one byte less is refused.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "infer/model_file_check.hpp"

namespace {

template <class Check>
bool accepted(Check check, const std::string& bytes) {
  std::istringstream in(bytes);
  return !check(in, bytes.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using dubdesk::detector_file_fault;
  using dubdesk::recognizer_file_fault;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const auto recognizer = [](std::istream& in, std::uint64_t length) { return recognizer_file_fault(in, length); };
  const auto detector = [](std::istream& in, std::uint64_t length) { return detector_file_fault(in, length); };
  for (const bool is_recognizer : {true, false}) {
    const bool whole = is_recognizer ? accepted(recognizer, bytes) : accepted(detector, bytes);
    if (!whole || bytes.empty()) continue;
    const std::string cut = bytes.substr(0, bytes.size() - 1);
    if (is_recognizer ? accepted(recognizer, cut) : accepted(detector, cut)) __builtin_trap();
  }
  return 0;
}
