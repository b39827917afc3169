/*
 * Assembles the command table of the whole program in one pass and keeps it, with the names left
 * over, in a function-local static. The first call to either accessor triggers the build, and
 * later calls return references into the same object.
 */
#include "app/commands.hpp"

#include "app/inline_commands.hpp"
#include "app/unbuilt_commands.hpp"
#include "audio/commands.hpp"
#include "auto/commands.hpp"
#include "booth/commands.hpp"
#include "edl/commands.hpp"
#include "exchange/commands.hpp"
#include "export/commands.hpp"
#include "fonts/commands.hpp"
#include "import/commands.hpp"
#include "journal/commands.hpp"
#include "library/commands.hpp"
#include "mix/commands.hpp"
#include "picture/commands.hpp"
#include "process/commands.hpp"
#include "script/commands.hpp"
#include "separate/commands.hpp"
#include "session/commands.hpp"
#include "subtitles/commands.hpp"
#include "takes/commands.hpp"
#include "telemetry/commands.hpp"
#include "timecode/commands.hpp"
#include "update/commands.hpp"

namespace dubdesk {

namespace {

struct AppCommands {
  CommandTable table;
  // The views own no text, so the characters they point to must live as long as this static.
  std::vector<std::string_view> unbuilt;
};

const AppCommands& app_commands() {
  // Runs once even when several threads make the first call together, because the others wait for
  // the initialisation to end.
  static const AppCommands commands = [] {
    AppCommands built;
    register_inline_commands(built.table);
    install_audio(built.table);
    install_auto(built.table);
    install_booth(built.table);
    install_library(built.table);
    install_import(built.table);
    install_session(built.table);
    install_takes(built.table);
    install_process(built.table);
    install_journal(built.table);
    install_script(built.table);
    install_subtitles(built.table);
    install_edl(built.table);
    install_exchange(built.table);
    install_timecode(built.table);
    install_mix(built.table);
    install_separate(built.table);
    install_picture(built.table);
    install_export(built.table);
    install_telemetry(built.table);
    install_update(built.table);
    install_fonts(built.table);
    // Has to follow every topic above, since a name counts as unbuilt only when none of them has
    // registered it.
    built.unbuilt = register_unbuilt_commands(built.table);
    return built;
  }();
  return commands;
}

}  // namespace

const CommandTable& app_command_table() { return app_commands().table; }

const std::vector<std::string_view>& unbuilt_command_names() { return app_commands().unbuilt; }

}  // namespace dubdesk
