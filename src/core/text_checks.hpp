#pragma once
// Shape checks of identifiers and addresses typed or sent by the user.
#include <string_view>

namespace dubdesk {

// 36 characters: lower-case hexadecimal digits with "-" at 8, 13, 18 and 23. Version and
// variant digits are not looked at.
bool is_uuid(std::string_view text);

// True when any byte of the text is outside "a"–"z", "0"–"9", "_" and "-"; false for the
// empty text.
bool has_bad_id_char(std::string_view text);

// True when every byte of the text is an ASCII letter, digit, "-" or "_"; true for the empty
// text. Line and role keys and stored file stems keep to these.
bool is_key_text(std::string_view text);

// A project id: 1 to 64 bytes without a bad id character, so an id never names a hidden
// entry, a parent folder or a path of more than one component.
bool is_project_id(std::string_view id);

// Only keeps out texts that cannot be an e-mail address: at most 254 bytes, a non-empty part
// before the first "@", a domain after it with a dot, not starting with a dot and without a
// second "@", no final dot, and no white space or control character anywhere.
bool email_looks_valid(std::string_view text);

}  // namespace dubdesk
