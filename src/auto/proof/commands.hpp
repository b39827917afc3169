#pragma once
#include "core/command/command_table.hpp"

namespace dubdesk {

// The take proof commands: proof_take and take_proofs on the blocking pool, proof_cancel
// answered at once.
void install_proofs(CommandTable& table);

}  // namespace dubdesk
