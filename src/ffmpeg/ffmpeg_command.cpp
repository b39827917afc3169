/*
 * Builds the shared start of a tool command, which must not wait for keyboard input.
 */
#include "ffmpeg/ffmpeg_command.hpp"

namespace dubdesk {

ChildCommand ffmpeg_command(const std::filesystem::path& tool) {
  ChildCommand command;
  command.program = tool;
  command.args = {"-nostdin", "-hide_banner"};
  command.input = ChildStream::Null;
  return command;
}

}  // namespace dubdesk
