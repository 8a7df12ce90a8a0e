// The self-update page commands: the page hands over an installer in base64 chunks, the shell
// checks it, starts it and quits.
#pragma once

#include "window_shell/invoke.hpp"

namespace quillnest {

void lumvo_update_begin(ws::Invocation& inv);
void lumvo_update_chunk(ws::Invocation& inv);
void lumvo_update_install(ws::Invocation& inv);

}  // namespace quillnest
