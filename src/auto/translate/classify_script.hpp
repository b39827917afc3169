#pragma once
// Whether a line's text reads as Ukrainian, Russian or neither, by its letters and a few
// common words: which lines to translate, and which translations to refuse.
#include <string_view>

namespace dubdesk {

enum class Script { Ukrainian, Russian, Other };

// Other without letters or when Cyrillic letters are not more than half of them; then the
// letters only one language has, then its common words decide; failing both a text of 24
// Cyrillic letters or more is Russian, a shorter one Ukrainian. Case does not matter.
Script classify_script(std::string_view text);

}  // namespace dubdesk
