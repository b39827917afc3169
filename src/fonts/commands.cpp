/*
 * Fills the command table with the font operations. Each handler unpacks its arguments, calls one
 * function of the font code and turns the outcome into an answer: JSON for listing, adding and
 * downloading, raw_answer for the two file commands, null_or_error for the two removals. All of
 * them work on the one Store registered as the state "fonts".
 */
#include "fonts/commands.hpp"

#include <string>
#include <utility>

#include "fonts/added_fonts.hpp"
#include "fonts/catalogue.hpp"
#include "fonts/font_download.hpp"
#include "fonts/font_list.hpp"
#include "fonts/store.hpp"

namespace dubdesk {

void install_fonts(CommandTable& table) {
  table.blocking(
      "fonts", [](CommandEnv&, Store& store) -> Result<Json> { return font_list(store); },
      State<Store>{"fonts"});
  table.blocking(
      "add_font",
      [](CommandEnv& env, std::string title, Store& store) -> Result<Json> {
        // The result holds an optional, which gives three outcomes: an error is passed on as the
        // error, an empty optional becomes JSON null, and a font becomes its JSON value.
        auto added = add_font(store, env.app.dialogs, std::move(title));
        if (!added) return Unexpected(std::move(added.error()));
        return *added ? added_font_to_value(**added) : Json(nullptr);
      },
      Arg<std::string>{"title"}, State<Store>{"fonts"});
  table.blocking(
      "font_file",
      [](CommandEnv& env, const std::string& id, Store& store) {
        return raw_answer(env, font_file(store, id));
      },
      Arg<std::string>{"id"}, State<Store>{"fonts"});
  table.blocking(
      "remove_font",
      [](CommandEnv&, const std::string& id, Store& store) {
        return null_or_error(remove_font(store, id));
      },
      Arg<std::string>{"id"}, State<Store>{"fonts"});
  table.blocking(
      "download_font",
      [](CommandEnv& env, const std::string& id, Store& store) -> Result<Json> {
        // The emitter goes along so that progress events can leave while this command is still
        // running.
        auto family = download_font(store, env.app.emitter, id);
        if (!family) return Unexpected(std::move(family.error()));
        return downloaded_family_to_value(*family);
      },
      Arg<std::string>{"id"}, State<Store>{"fonts"});
  table.blocking(
      "catalogue_file",
      [](CommandEnv& env, const std::string& id, const std::string& file, Store& store) {
        return raw_answer(env, catalogue_file(store, id, file));
      },
      Arg<std::string>{"id"}, Arg<std::string>{"file"}, State<Store>{"fonts"});
  table.blocking(
      "forget_font",
      [](CommandEnv&, const std::string& id, Store& store) {
        return null_or_error(forget_font(store, id));
      },
      Arg<std::string>{"id"}, State<Store>{"fonts"});
}

}  // namespace dubdesk
