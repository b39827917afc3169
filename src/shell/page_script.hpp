#pragma once
// The script the shell injects at the start of every document of a window. It tells the
// page its window label, the platform and the base address of project media, and gives
// the page's bridge the one entry through which the shell pushes events and channel
// messages:
//   window.__dubdesk = {label, platform, mediaBase, attach(fn), push(...)}
// mediaBase is the media server's address for this run, "http://127.0.0.1:<port>/<secret>/"
// (empty when it could not start); a project file is mediaBase + "<project id>/<path>",
// e.g. mediaBase + "proj-1/picture.mp4".
// The bridge calls attach(fn); the shell calls push("event", name, payload) and
// push("channel", id, seq, base64).
#include <string>
#include <string_view>

namespace dubdesk {

// The text as a JavaScript string literal (a JSON string); "" when it cannot be written.
std::string js_text(std::string_view text);

std::string page_script(std::string_view label, std::string_view platform,
                        std::string_view media_base);

}  // namespace dubdesk
