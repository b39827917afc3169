#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// The picture commands: picture_stills, the stills of the picture lane.
void install_picture(CommandTable& table);

}  // namespace dubdesk
