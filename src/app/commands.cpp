#include "app/commands.hpp"

#include "app/inline_commands.hpp"
#include "app/unbuilt_commands.hpp"
#include "audio/commands.hpp"
#include "booth/commands.hpp"
#include "edl/commands.hpp"
#include "fonts/commands.hpp"
#include "import/commands.hpp"
#include "library/commands.hpp"
#include "mix/commands.hpp"
#include "script/commands.hpp"
#include "script/report_commands.hpp"
#include "session/commands.hpp"
#include "session/edit_commands.hpp"
#include "session/journal_commands.hpp"
#include "session/process_commands.hpp"
#include "session/take_commands.hpp"
#include "subtitles/commands.hpp"
#include "telemetry/commands.hpp"
#include "timecode/commands.hpp"
#include "update/commands.hpp"

namespace dubdesk {

namespace {

struct AppCommands {
  CommandTable table;
  std::vector<std::string_view> unbuilt;
};

const AppCommands& app_commands() {
  static const AppCommands commands = [] {
    AppCommands built;
    register_inline_commands(built.table);
    register_audio_commands(built.table);
    register_booth_commands(built.table);
    register_library_commands(built.table);
    register_import_commands(built.table);
    register_session_commands(built.table);
    register_take_commands(built.table);
    register_process_commands(built.table);
    register_edit_commands(built.table);
    register_journal_commands(built.table);
    register_script_commands(built.table);
    register_subtitle_commands(built.table);
    register_report_commands(built.table);
    register_edl_commands(built.table);
    register_timecode_commands(built.table);
    register_mix_commands(built.table);
    register_telemetry_commands(built.table);
    register_update_commands(built.table);
    register_font_commands(built.table);
    built.unbuilt = register_unbuilt_commands(built.table);
    return built;
  }();
  return commands;
}

}  // namespace

const CommandTable& app_command_table() { return app_commands().table; }

const std::vector<std::string_view>& unbuilt_command_names() { return app_commands().unbuilt; }

}  // namespace dubdesk
