// The registrations of the topics against the command manifest (config/commands.json),
// from which the names, the grants and the web's command types are generated.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/commands.hpp"
#include "core/command/manifest.hpp"
#include "core/job/job_kinds.hpp"

namespace dubdesk {
namespace {

// The answer points into the manifest's own table; null means that the name is not declared there.
const ManifestCommand* manifest_command(std::string_view name) {
  for (const ManifestCommand& command : kManifestCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Goes from the table to the manifest, so it catches a registration that the manifest lacks or
// describes otherwise. A declared command that nobody registered is not noticed here.
TEST(CommandManifest, EveryRegistrationHasTheKindAndArgumentsOfTheManifest) {
  const std::set<std::string_view> unbuilt(unbuilt_command_names().begin(),
                                           unbuilt_command_names().end());
  std::size_t built = 0;
  for (const CommandEntry& entry : app_command_table().entries()) {
    SCOPED_TRACE(entry.name);
    const ManifestCommand* declared = manifest_command(entry.name);
    // An assertion rather than an expectation, since the lines below dereference the pointer; it
    // ends the test at the first undeclared name.
    ASSERT_NE(declared, nullptr);
    // Unbuilt commands must be declared too, but their mode and arguments are not compared.
    if (unbuilt.count(entry.name) == 1) continue;
    ++built;
    EXPECT_EQ(entry.mode, declared->mode);
    EXPECT_EQ(entry.args, declared->args);
    // A raw-body command reads its headers, never an arguments object.
    if (declared->raw_body) EXPECT_EQ(entry.args, "");
  }
  // With an empty table, or one of unbuilt commands only, the loop would compare nothing and still
  // pass.
  EXPECT_GT(built, 0u);
}

// Each built command is registered in the folder of its topic, src/<topic>/, where a reader
// looking for it finds it.
TEST(CommandManifest, EveryRegistrationSitsInItsTopicsFolder) {
  const std::set<std::string_view> unbuilt(unbuilt_command_names().begin(),
                                           unbuilt_command_names().end());
  for (const CommandEntry& entry : app_command_table().entries()) {
    if (unbuilt.count(entry.name) == 1) continue;
    const ManifestCommand* declared = manifest_command(entry.name);
    ASSERT_NE(declared, nullptr) << entry.name;
    const std::string file(entry.file);
    // The last "src/" counts, as the checkout itself may lie below a folder of that name: in
    // "/home/src/studio/src/update/commands.cpp" the first one would give "studio" as the topic.
    const auto at = file.rfind("src/");
    ASSERT_NE(at, std::string::npos) << entry.name << " in " << file;
    // The slash is part of the comparison: for the topic "update" 7 characters are taken, so
    // "update/" passes and a folder "updates/" does not.
    EXPECT_EQ(file.substr(at + 4, declared->topic.size() + 1), std::string(declared->topic) + "/")
        << entry.name << " in " << file;
  }
}

// A helper that registers on behalf of its caller (the cancel of a job kind) records its
// caller's place.
TEST(CommandManifest, AHelperRecordsItsCallersPlace) {
  CommandTable table;
  register_cancel(table, "import_cancel", "import");
  // Registered directly, for comparison: both entries must name this file, though the first goes
  // through register_cancel. Were the place taken inside the helper, each cancel command would
  // seem to sit in the helper's file and the folder test above would judge the wrong path.
  table.blocking("fonts", [](CommandEnv&) -> Result<Json> { return Json(); });
  const std::string here = __FILE__;
  EXPECT_EQ(table.find("import_cancel")->file, here);
  EXPECT_EQ(table.find("fonts")->file, here);
}

// Takes one argument of each of six types, so that the spelling of each type is pinned down. The
// names come from the Arg values, matched to the handler's parameters by position after the
// CommandEnv, which itself leaves no trace in the text.
TEST(CommandManifest, RegistrationsWriteTheirArgumentsAsTheManifestDoes) {
  CommandTable table;
  table.light("take_start", [](CommandEnv&, std::string, std::optional<std::string>,
                               std::vector<double>, Json, std::uint64_t,
                               bool) -> Result<Json> { return Json(); },
              Arg<std::string>{"capture"}, Arg<std::optional<std::string>>{"parent"},
              Arg<std::vector<double>>{"levels"}, Arg<Json>{"extra"},
              Arg<std::uint64_t>{"rev"}, Arg<bool>{"on"});
  table.blocking("fonts", [](CommandEnv&) -> Result<Json> { return Json(); });
  // An optional adds "?" to its inner type and a vector adds "[]", doubles are "number" and
  // unsigned integers "integer". The entries are joined by one space in the order of registration,
  // and a handler without arguments gives an empty text.
  EXPECT_EQ(table.find("take_start")->args,
            "capture:string parent:string? levels:number[] extra:json rev:integer on:boolean");
  EXPECT_EQ(table.find("fonts")->args, "");
}

TEST(CommandManifest, NamesAreInOrderAndTheLightOnesAreTheThirty) {
  std::set<std::string_view> light;
  for (std::size_t i = 0; i < kManifestCommands.size(); ++i) {
    // Strictly less, so a name that appears twice fails as well as one out of order.
    if (i > 0) EXPECT_LT(kManifestCommands[i - 1].name, kManifestCommands[i].name);
    if (kManifestCommands[i].mode == CommandMode::Light) light.insert(kManifestCommands[i].name);
  }
  // Compared as sets, so the order of this list is free, but a command that becomes light or stops
  // being so must be changed here too.
  EXPECT_EQ(light, (std::set<std::string_view>{
                       "telemetry_state",  "telemetry_event", "telemetry_note",
                       "telemetry_log",    "telemetry_report", "telemetry_close",
                       "telemetry_consent", "library_snapshot", "import_cancel",
                       "extract_subtitles_cancel", "rename_project", "delete_project",
                       "set_voice_level",  "set_timecode",    "trash_take",
                       "restore_take",     "list_spool",      "drop_spool",
                       "drop_plan",        "exchange_drop",   "reveal_project",
                       "journal_open",     "auto_models",     "auto_cancel",
                       "proof_cancel",     "booth_send",      "take_start",
                       "update_state",     "audio_samples",   "export_cancel"}));
  std::set<std::string_view> raw;
  for (const ManifestCommand& command : kManifestCommands) {
    if (command.raw_body) raw.insert(command.name);
  }
  // The commands that take a raw body are listed in full for the same reason: a new one has to be
  // added here on purpose.
  EXPECT_EQ(raw, (std::set<std::string_view>{"journal_append", "save_room_tone", "save_take",
                                             "spool_take"}));
}

}  // namespace
}  // namespace dubdesk
