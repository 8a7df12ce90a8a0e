// The invoke handler: picks a page command by name and runs it inline or as a task.
#pragma once

#include "window_shell/invoke.hpp"

namespace quillnest {

// True when the name is one of ours (the command is then answered, now or later).
bool dispatch_command(ws::Invocation& inv);

}  // namespace quillnest
