// The process-wide record of the installer download, behind one lock. A holder that throws
// while holding the lock marks it broken for good.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

#include "main/unique_fd.hpp"

namespace quillnest {

struct UpdateDownload {
  std::optional<std::filesystem::path> path;
  // The download folder as begin checked it, held open: the file work goes through it, by name.
  std::shared_ptr<const UniqueFd> folder;
  std::uint64_t total = 0;
  std::uint64_t received = 0;
};

struct SlotPoisoned {};

class UpdateSlot {
 public:
  UpdateSlot() : m_guarded(std::make_unique<Guarded>()) {}

  // Runs fn with the download under the lock.
  template <class F>
  auto with_lock(F&& fn) -> std::expected<std::invoke_result_t<F, UpdateDownload&>, SlotPoisoned> {
    std::lock_guard lock(m_guarded->mutex);
    if (m_guarded->poisoned) return std::unexpected(SlotPoisoned{});
    try {
      if constexpr (std::is_void_v<std::invoke_result_t<F, UpdateDownload&>>) {
        fn(m_guarded->download);
        return {};
      } else {
        return fn(m_guarded->download);
      }
    } catch (...) {
      m_guarded->poisoned = true;
      throw;
    }
  }

 private:
  struct Guarded {
    std::mutex mutex;
    bool poisoned = false;
    UpdateDownload download;
  };
  std::unique_ptr<Guarded> m_guarded;  // movable, so it can be handed to the app as state
};

}  // namespace quillnest
