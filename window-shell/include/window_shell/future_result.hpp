// A finished future's value as an expected, for the waits of run_on_main and run_blocking.
#pragma once

#include <expected>
#include <future>
#include <type_traits>

namespace ws::detail {

// Rethrows what the task threw, or a std::future_error when it was dropped unrun.
template <class E, class R>
std::expected<R, E> future_result(std::future<R>& done) {
  if constexpr (std::is_void_v<R>) {
    done.get();
    return {};
  } else {
    return done.get();
  }
}

}  // namespace ws::detail
