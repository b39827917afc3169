#pragma once
// Archives judged by independent readers: Python's zipfile (Debian's /usr/bin/python3) and
// Info-ZIP's unzip.
#include <filesystem>
#include <string>

#include "core/json/json.hpp"

namespace dubdesk::testing {

// What Python's zipfile reads of the archive: {"comment": text, "bad": the first member
// whose checksum fails or null (its testzip), "members": [{"name", "method", "date": [y, m,
// d, h, min, s], "attr", "flags", "size", "packed", "comment", "zip64": an extra field
// 0x0001 is present, "sha1": the content's}]}; {"error": text} when it cannot be read.
// With `test` false the contents are neither checked nor hashed ("bad" and "sha1" null).
Json python_zip_listing(const std::filesystem::path& archive, bool test = true);

// A member's bytes as Python's zipfile gives them.
std::string python_zip_member(const std::filesystem::path& archive, const std::string& name);

// The exit code of `unzip -tq` and of `unzip -Z` on the archive, and the latter's text.
int unzip_test(const std::filesystem::path& archive);
std::string unzip_listing(const std::filesystem::path& archive);

}  // namespace dubdesk::testing
