#pragma once
// Names of temporary files and folders that tell whether the run that made them still lives:
// ".<stem>.tmp-<pid>-<start><suffix>", the owning process's id and its start time (clock ticks
// after boot, as /proc gives it), so a name that a killed run left is known dead even once
// its id is reused. Whatever writes such a name outside a project remembers the folder
// (remember_temp_folder), so the studio's start can sweep it too.
#include <filesystem>
#include <string>
#include <string_view>

namespace dubdesk {

// The name for this process; the suffix starts with "." or "-" (or is empty).
std::string temp_name(std::string_view stem, std::string_view suffix = "");

// Whether `name` is a temporary name whose owner has ended; a name of another form is not.
bool dead_temp_name(std::string_view name);

// Removes every entry of the folder (a file, or a folder with all it holds) whose name is
// dead. A missing folder and failures are passed over: a leftover is only a stray temporary.
void sweep_dead_temps(const std::filesystem::path& folder);

// Adds the folder to the list kept in `list_file` (one path a line, the newest last, at most
// 64), written whole through a temporary file. Failures are passed over.
void remember_temp_folder(const std::filesystem::path& list_file, const std::filesystem::path& folder);

// sweep_dead_temps of every folder in the list; the folders that are gone leave the list.
void sweep_remembered_folders(const std::filesystem::path& list_file);

}  // namespace dubdesk
