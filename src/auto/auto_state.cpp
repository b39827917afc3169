/*
 * Builds the shared automation state, taking the models folder from the settings file when that
 * names a usable one.
 */
#include "auto/auto_state.hpp"

#include "core/files.hpp"

namespace dubdesk {

std::shared_ptr<Auto> new_auto_state(const std::filesystem::path& settings_file,
                                      const std::filesystem::path& default_models_dir,
                                      Catalogue catalogue, const WhisperShim* recognizer) {
  std::filesystem::path models_dir = default_models_dir;
  // Settings that cannot be read, are not an object or have no text under "models" leave the
  // default folder in place.
  if (auto settings = read_json_file(settings_file); settings && *settings) {
    const Json& value = **settings;
    if (value.is_object()) {
      auto models = value.find("models");
      if (models != value.end() && models->is_string()) {
        std::filesystem::path chosen(models->get<std::string>());
        // A relative path would depend on the process's working directory.
        if (chosen.is_absolute()) models_dir = std::move(chosen);
      }
    }
  }
  return std::make_shared<Auto>(default_models_dir, settings_file, std::move(models_dir),
                                std::move(catalogue), recognizer);
}

}  // namespace dubdesk
