#pragma once

namespace dubdesk {

// Light commands are answered in arrival order without waiting; blocking ones run on a
// worker of their own.
enum class CommandMode { Light, Blocking };

}  // namespace dubdesk
