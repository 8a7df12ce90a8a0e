// The gate and ready hooks of the application's own page.
#pragma once

#include "window_shell/invoke.hpp"

namespace quillnest {

// lumvo_gate_open and lumvo_gate_show: shows the own main window.
void lumvo_gate_open(ws::Invocation& inv);
void lumvo_app_ready(ws::Invocation& inv);

}  // namespace quillnest
