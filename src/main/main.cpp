// Process entry: headless sign-in modes, web-view defaults, start address, title, the
// application context, then the window shell's event loop.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "main/dispatcher.hpp"
#include "main/locale.hpp"
#include "main/panel_address.hpp"
#include "main/setup.hpp"
#include "main/startup.hpp"
#include "signin/signin.hpp"
#include "window_shell/app.hpp"

namespace quillnest {
namespace {

[[noreturn]] void fail_start(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(101);
}

}  // namespace

[[noreturn]] void shell_main(int argc, char** argv) {
  std::vector<std::string> args = program_args(argc, argv);
  if (std::optional<int> status = signin::run_headless(args)) {
    std::fflush(nullptr);
    std::exit(*status);
  }

  if (auto defaults = apply_webview_defaults(); !defaults) fail_start(defaults.error());

  // Kept for the whole process: every holder refers to this one text.
  static const std::string start_url = choose_start_url(args);
  StartParams params{panel_title_for_locale(), start_url};

  ws::AppBuilder builder;
  builder.invoke_handler(dispatch_command);
  builder.setup([params](ws::AppHandle app) { return setup_shell(std::move(app), params); });

  std::expected<ws::AppContext, std::string> context = build_context_on_own_thread();
  if (!context) fail_start(context.error());

  std::expected<ws::App, std::string> app = builder.build(std::move(*context));
  if (!app) fail_start("error while running lumvo desktop shell: " + app.error());
  app->run();
}

}  // namespace quillnest

int main(int argc, char** argv) { quillnest::shell_main(argc, argv); }
