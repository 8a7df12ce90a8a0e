// The setup routine: runs once on the main thread as the shell starts and opens the main window.
#pragma once

#include <expected>
#include <string>

#include "window_shell/app.hpp"

namespace quillnest {

struct StartParams {
  std::string title;
  const std::string& start_url;  // lives for the whole process
};

std::expected<void, std::string> setup_shell(ws::AppHandle app, const StartParams& params);

}  // namespace quillnest
