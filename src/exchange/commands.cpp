/*
 * Registers the six exchange commands, each as a lambda that forwards to the function doing the
 * work. The descriptors after a lambda follow the order of its parameters past the environment, so
 * the two lists have to be changed together. Studio and Exchanges are shared state handed in by
 * reference. The Exchanges table links the last three commands: inspect, import and drop all
 * receive it, and the latter two address an entry in it by token.
 */
#include "exchange/commands.hpp"

#include <string>
#include <utility>

#include "exchange/exchange_options.hpp"
#include "exchange/import/import_takes.hpp"
#include "exchange/inspection.hpp"
#include "exchange/open_roles_package.hpp"
#include "exchange/roles_package.hpp"
#include "exchange/takes_return.hpp"
#include "library/studio.hpp"

namespace dubdesk {

void install_exchange(CommandTable& table) {
  table.blocking(
      "exchange_open",
      [](CommandEnv& env, std::string title, Studio& studio) -> Result<Json> {
        auto opened = exchange_open(env.app, studio, std::move(title));
        // Two layers are unwrapped here: a failure goes back as the error, while a success holding
        // no value becomes JSON null, so the caller can tell the two apart.
        if (!opened) return Unexpected(std::move(opened).error());
        return *opened ? std::move(**opened) : Json(nullptr);
      },
      Arg<std::string>{"title"}, State<Studio>{"studio"});
  table.blocking(
      "exchange_roles_out",
      [](CommandEnv& env, std::string id, RolesOptions opts, std::string title,
         Studio& studio) -> Result<Json> {
        return exchange_roles_out(env.app, studio, id, opts, std::move(title));
      },
      Arg<std::string>{"id"}, Arg<RolesOptions>{"opts"}, Arg<std::string>{"title"},
      State<Studio>{"studio"});
  table.blocking(
      "exchange_return",
      [](CommandEnv& env, std::string id, ReturnOptions opts, std::string title,
         Studio& studio) -> Result<Json> {
        return exchange_return(env.app, studio, id, opts, std::move(title));
      },
      Arg<std::string>{"id"}, Arg<ReturnOptions>{"opts"}, Arg<std::string>{"title"},
      State<Studio>{"studio"});
  table.blocking(
      "exchange_inspect",
      [](CommandEnv& env, std::string id, bool folder, std::string title, Studio& studio,
         Exchanges& exchanges) -> Result<Json> {
        // The source is inspected on behalf of project `id`, and an import under another id is
        // later refused as stale.
        auto inspected = exchange_inspect(env.app, studio, exchanges, id, folder, std::move(title));
        if (!inspected) return Unexpected(std::move(inspected).error());
        return *inspected ? std::move(**inspected) : Json(nullptr);
      },
      Arg<std::string>{"id"}, Arg<bool>{"folder"}, Arg<std::string>{"title"},
      State<Studio>{"studio"}, State<Exchanges>{"exchanges"});
  table.blocking(
      "exchange_import",
      [](CommandEnv& env, std::string id, std::uint64_t token, ImportOptions opts, Studio& studio,
         Exchanges& exchanges) -> Result<Json> {
        return exchange_import_task(env.app, studio, exchanges, id, token, opts);
      },
      Arg<std::string>{"id"}, Arg<std::uint64_t>{"token"}, Arg<ImportOptions>{"opts"},
      State<Studio>{"studio"}, State<Exchanges>{"exchanges"});
  table.light(
      "exchange_drop",
      [](CommandEnv&, std::uint64_t token, Exchanges& exchanges) {
        // Dropping needs neither the app nor the studio, so the environment parameter stays
        // unnamed.
        return null_or_error(exchange_drop(exchanges, token));
      },
      Arg<std::uint64_t>{"token"}, State<Exchanges>{"exchanges"});
}

}  // namespace dubdesk
