/*
 * Registers the journal's commands under the names callers use and turns their results into JSON
 * or errors. Each handler is thin: it takes its arguments and shared state from the table and
 * passes them to the journal functions. A handler's parameters after the environment follow the
 * order of the Arg and State entries registered with it, so both must change together.
 */
#include "journal/commands.hpp"

#include <string>
#include <utility>

#include "journal/export.hpp"
#include "journal/head.hpp"
#include "journal/listing.hpp"
#include "journal/recording.hpp"
#include "journal/recovery.hpp"
#include "library/studio.hpp"
#include "project/project_dir.hpp"

namespace dubdesk {

namespace {

// The returned function holds a reference to the studio, so it must not outlive it; here it is
// used only within one command call.
ProjectFolder studio_projects(const Studio& studio) {
  return [&studio](std::string_view id) { return project_dir(studio, id); };
}

// The block comes from the call's upload and not from a named argument, so the registration below
// lists only the journal.
Result<Json> append_block(CommandEnv& env, Journal& journal) {
  auto block = read_block_upload(env.call);
  if (!block) return Unexpected(std::move(block.error()));
  return null_or_error(journal_append(journal, *block));
}

}  // namespace

void install_journal(CommandTable& table) {
  table.light(
      "journal_open",
      [](CommandEnv&, Head meta, Journal& journal) {
        return null_or_error(journal_open(journal, std::move(meta)));
      },
      Arg<Head>{"meta"}, State<Journal>{"journal"});
  table.blocking("journal_append", append_block, State<Journal>{"journal"});
  table.blocking(
      "journal_close",
      [](CommandEnv&, const std::string& capture, Journal& journal) {
        // Closing a capture discards it, so a caller must have stored the take before it sends
        // this.
        return null_or_error(discard_capture(journal, capture));
      },
      Arg<std::string>{"capture"}, State<Journal>{"journal"});
  table.blocking(
      "journal_list",
      [](CommandEnv&, Journal& journal, Studio& studio) -> Result<Json> {
        return list_journal(journal, studio_projects(studio));
      },
      State<Journal>{"journal"}, State<Studio>{"studio"});
  table.blocking(
      "journal_recover",
      [](CommandEnv&, const std::string& capture, Journal& journal, Studio& studio) {
        return journal_recover(journal, studio_projects(studio), capture);
      },
      Arg<std::string>{"capture"}, State<Journal>{"journal"}, State<Studio>{"studio"});
  table.blocking(
      "journal_export",
      [](CommandEnv& env, const std::string& capture, std::string title, Journal& journal) {
        // A cancelled dialog is a result without text, not an error.
        return optional_text(journal_export(journal, env.app.dialogs, capture, std::move(title)));
      },
      Arg<std::string>{"capture"}, Arg<std::string>{"title"}, State<Journal>{"journal"});
}

}  // namespace dubdesk
