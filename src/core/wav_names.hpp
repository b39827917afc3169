#pragma once
// WAV file names that may be listed and served from a project's folders.
#include <string_view>

namespace dubdesk {

// 4 to 80 bytes, ending in ".wav" (lower case), not beginning with ".", only ASCII
// letters, digits, "-", "." and "_", and no "..". Inspects the text only.
bool is_safe_wav_name(std::string_view name);

}  // namespace dubdesk
