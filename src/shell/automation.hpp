#pragma once
// WebKit automation, for the WebDriver tests: on only when the driver started the program
// (it passes "--automation"), so that a normal start can never be remote-controlled.
typedef struct _WebKitWebContext WebKitWebContext;

namespace dubdesk {

class Shell;

// Whether the command line's arguments (after the program's name) ask for automation.
bool automation_requested(int argc, char** argv);

// Allows automation on the web context; a session the driver starts drives the main
// window. Web views must then be created as controlled by automation.
void enable_automation(Shell& shell, WebKitWebContext* context);

}  // namespace dubdesk
