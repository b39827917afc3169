#pragma once
// WebKit automation, for the WebDriver tests: on only when the driver started the program
// (it passes "--automation"), so that a normal start can never be remote-controlled.
typedef struct _WebKitWebContext WebKitWebContext;

namespace dubdesk {

class Shell;

// Whether the command line's arguments (after the program's name) ask for automation.
bool automation_requested(int argc, char** argv);

// Removes the environment variables with which WebKit opens a remote inspector
// (WEBKIT_INSPECTOR_SERVER, WEBKIT_INSPECTOR_HTTP_SERVER): through it any local program
// could run script in the page. Called at start, before any thread, unless automation was
// asked for (the driver reaches the program through it).
void clear_remote_inspector_environment();

// Allows automation on the web context; a session the driver starts drives the main
// window. Web views must then be created as controlled by automation.
void enable_automation(Shell& shell, WebKitWebContext* context);

}  // namespace dubdesk
