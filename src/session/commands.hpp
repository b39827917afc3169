#pragma once
// The commands of the session documents.
#include "core/command/command_table.hpp"

namespace dubdesk {

// open_project {id} -> the opened project; save_edit {id, rev, script?, state?, mix?} -> the
// new revision.
void install_session(CommandTable& table);

}  // namespace dubdesk
