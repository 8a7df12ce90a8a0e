// Page commands that manage windows: the caller's own window, further panel windows, and a
// second copy of the program.
#pragma once

#include "window_shell/invoke.hpp"

namespace quillnest {

void lumvo_window_ctl(ws::Invocation& inv);       // task
void lumvo_open_window(ws::Invocation& inv);      // task
void lumvo_open_app_window(ws::Invocation& inv);  // inline

}  // namespace quillnest
