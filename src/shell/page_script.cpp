/*
 * Builds the start script as text, with the window's values quoted by js_text. The function given
 * to attach stays in a closure variable, and push drops messages for as long as none is attached.
 */
#include "shell/page_script.hpp"

#include "core/json/writer.hpp"

namespace dubdesk {

std::string js_text(std::string_view text) {
  std::string out;
  if (!json_write_string(out, text)) return "\"\"";
  return out;
}

std::string page_script(std::string_view label, std::string_view platform,
                        std::string_view media_base) {
  return "(() => {\n"
         "  let sink = null;\n"
         "  Object.defineProperty(window, \"__dubdesk\", { value: Object.freeze({\n"
         "    label: " + js_text(label) + ",\n"
         "    platform: " + js_text(platform) + ",\n"
         "    mediaBase: " + js_text(media_base) + ",\n"
         "    attach(fn) { sink = fn; },\n"
         "    push(...message) { if (sink) sink(...message); },\n"
         "  }) });\n"
         "})();\n";
}

}  // namespace dubdesk
