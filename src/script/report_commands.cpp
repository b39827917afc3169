/*
 * Registers the two report commands with the command table, both as blocking ones. The first
 * builds the rows and returns them as a JSON array; the second hands its arguments and the app's
 * dialogs to export_report.
 */
#include "script/report_commands.hpp"

#include <optional>
#include <string>
#include <utility>

#include "library/studio.hpp"
#include "script/report.hpp"
#include "script/report_export.hpp"

namespace dubdesk {

void register_report_commands(CommandTable& table) {
  table.blocking(
      "session_report",
      [](CommandEnv&, std::string id, Studio& studio) -> Result<Json> {
        auto rows = build_line_report(studio, id);
        if (!rows) return Unexpected(std::move(rows.error()));
        Json reply = Json::array();
        for (const LineReport& row : *rows) reply.push_back(line_report_to_json(row));
        return reply;
      },
      Arg<std::string>{"id"}, State<Studio>{"studio"});
  table.blocking(
      "export_report",
      [](CommandEnv& env, std::string id, std::string title, ReportWords words,
         Studio& studio) {
        return optional_text(export_report(studio, env.app.dialogs, id, std::move(title), words));
      },
      Arg<std::string>{"id"}, Arg<std::string>{"title"}, Arg<ReportWords>{"words"},
      State<Studio>{"studio"});
}

}  // namespace dubdesk
