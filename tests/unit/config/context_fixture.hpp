// One context per test binary: building it is the thing under test, and it is immutable.
#pragma once

#include <gtest/gtest.h>

#include "config/app_context.hpp"

inline const ws::AppContext& built_context() {
  static const ws::AppContext context = [] {
    auto built = config::generate_app_context(config::embedded_asset_table());
    if (!built) ADD_FAILURE() << "context build failed: " << built.error();
    return built ? std::move(*built) : ws::AppContext{};
  }();
  return context;
}
