#pragma once
// The commands of the capture journal: keeping it while recording, listing what it holds,
// recovering a capture as a take and exporting it as a WAV file.
#include "core/command/command_table.hpp"

namespace dubdesk {

void install_journal(CommandTable& table);

}  // namespace dubdesk
