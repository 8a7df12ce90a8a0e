#include "main/update.hpp"

#include <chrono>
#include <cstdio>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "main/signature.hpp"
#include "main/text.hpp"
#include "main/update_download.hpp"
#include "main/update_rules.hpp"

namespace quillnest {
namespace {

constexpr std::chrono::milliseconds EXIT_DELAY{900};

[[noreturn]] void exit_now(const ws::AppHandle& app) {
  app.cleanup_before_exit();
  std::fflush(nullptr);
  _exit(0);
}

// Gives the installer a moment, then ends the shell so that it can be replaced.
void quit_after_installer(ws::AppHandle app) {
  try {
    std::thread([app] {
      std::this_thread::sleep_for(EXIT_DELAY);
      if (!app.request_exit(0)) exit_now(app);
    }).detach();
  } catch (const std::system_error&) {
    // No timer thread: the installer is already running, so end now rather than not at all.
    if (!app.request_exit(0)) exit_now(app);
  }
}

std::string path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace

void lumvo_update_begin(ws::Invocation& inv) {
  auto slot = inv.arg_state<UpdateSlot>();
  if (!slot) return inv.reject(slot.error());
  auto filename = inv.arg_string("filename");
  if (!filename) return inv.reject(filename.error());
  auto total = inv.arg_opt_u64("total");
  if (!total) return inv.reject(total.error());

  auto path = update_begin(**slot, *filename, total->value_or(0), temp_directory());
  if (!path) return inv.reject(path.error());
  inv.resolve_string(path_text(*path));
}

void lumvo_update_chunk(ws::Invocation& inv) {
  auto slot = inv.arg_state<UpdateSlot>();
  if (!slot) return inv.reject(slot.error());
  auto data = inv.arg_string("data");
  if (!data) return inv.reject(data.error());

  auto progress = update_chunk(**slot, *data);
  if (!progress) return inv.reject(progress.error());
  // Emitted after the slot's lock is released; a failure to deliver is not the page's problem.
  inv.app().emit("lumvo://update-progress", progress_json(progress->received, progress->total));
  inv.resolve_json(std::to_string(progress->received));
}

void lumvo_update_install(ws::Invocation& inv) {
  auto slot = inv.arg_state<UpdateSlot>();
  if (!slot) return inv.reject(slot.error());
  auto signature = inv.arg_string("signature");
  if (!signature) return inv.reject(signature.error());

  auto checked = update_check_install(**slot, *signature, update_signing_key_path());
  if (!checked) return inv.reject(checked.error());
  if (auto started = start_installer(*checked); !started) return inv.reject(started.error());
  quit_after_installer(inv.app());
  inv.resolve_string(path_text(checked->path));
}

}  // namespace quillnest
