#pragma once
// How a recognised word ends: a sentence or a clause. Texts are UTF-8.
#include <cstdint>
#include <string_view>

namespace dubdesk {

// The last character after dropping trailing closing marks (" ' » ” ) ]) is . ! ? or ….
bool ends_sentence(std::string_view text);
// The very last character is one of , ; : — -.
bool ends_clause(std::string_view text);
// The number of Unicode scalar values of valid UTF-8 text.
std::uint64_t character_count(std::string_view text);

}  // namespace dubdesk
