#pragma once
// Project ids: the rule that every id obeys, and the making of new ids from titles.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/text_checks.hpp"

namespace dubdesk {

struct ProjectRegistry;

// The id a title gives before any number is added: Ukrainian letters transliterated,
// everything else reduced to lowercase ASCII letters, digits and single hyphens, trimmed
// of hyphens, cut to 40 characters; "project" when nothing is left.
std::string project_id_base(std::string_view title);

// True when the folder holds an entry of that name (a link counts as the entry it is);
// an entry that cannot be examined counts as absent.
bool library_entry_exists(const std::filesystem::path& library, std::string_view name);

// A free id for a new project titled `title`: the base id, else the base followed by
// "-2", "-3", … until no entry of the library has that name. Without a library the base
// is returned unchecked. Never fails.
std::string new_project_id(std::string_view title,
                           const std::optional<std::filesystem::path>& library);

// The same in the chosen library of the registry; unchecked when none can be read.
std::string new_project_id(const ProjectRegistry& registry, std::string_view title);

}  // namespace dubdesk
