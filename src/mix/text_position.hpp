#pragma once
// Where a value of a parsed JSON text lies in the text, for messages about values that
// were read well as JSON but not as the record they should be.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dubdesk {

// The path from the top to a value: member keys, and array elements as decimal indexes.
// `at_key`: the failure is about the last member's key, not its value.
struct ValuePath {
  std::vector<std::string> steps;
  bool at_key = false;
};

// The 1-based count of the last byte of the value (or key) at the path in a text that
// parsed as JSON; of a key given more than once, the last. 0 when the path leads nowhere.
std::size_t value_end(std::string_view text, const ValuePath& path);

}  // namespace dubdesk
