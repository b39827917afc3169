#pragma once
#include <string>
#include <string_view>

namespace dubdesk {

// The default file name of a package described by the text: control characters and
// < > : " / \ | ? * become "_", white space and then dots are trimmed at both ends, the
// rest is cut at a character so that it and ".dubdesk" fit a 255-byte file name (and at
// 150 characters) and trimmed again; "Dubdesk" when nothing is left; then ".dubdesk".
std::string package_file_name(std::string_view text);

}  // namespace dubdesk
