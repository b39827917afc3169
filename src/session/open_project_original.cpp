/*
 * Turns the outcome of the search for the original film into a small state object for the editor,
 * or null.
 */
#include "session/open_project_original.hpp"

#include <string>
#include <string_view>

#include "core/utf8.hpp"
#include "project/original_media.hpp"

namespace dubdesk {
namespace fs = std::filesystem;

namespace {

Json state(std::string_view name, std::string text) {
  return Json{{"state", name}, {"name", std::move(text)}};
}

}  // namespace

Json original_value(const fs::path& project, const Json& film) {
  OriginalMedia media = original_media_path(project, film);
  // Paths may hold bytes that are not UTF-8, which JSON text must be.
  if (media.found) return state("here", utf8_lossy(media.found->native()));
  if (media.missing) return state("missing", std::move(*media.missing));
  return nullptr;
}

}  // namespace dubdesk
