#include "main/startup.hpp"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <pthread.h>

#include "config/app_context.hpp"
#include "main/process.hpp"
#include "main/text.hpp"

namespace quillnest {
namespace {

constexpr std::size_t CONTEXT_STACK = 8 * 1024 * 1024;
constexpr std::string_view WEBVIEW_DEFAULTS[] = {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"};

struct ContextJob {
  std::optional<std::expected<ws::AppContext, std::string>> result;
};

void* build_context(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    job->result = config::generate_app_context(config::embedded_asset_table());
  } catch (const std::exception& e) {
    job->result = std::unexpected(std::string(e.what()));
  } catch (...) {
    job->result = std::unexpected(std::string("unknown failure"));
  }
  return nullptr;
}

class ThreadAttr {
 public:
  ThreadAttr() { pthread_attr_init(&m_attr); }
  ~ThreadAttr() { pthread_attr_destroy(&m_attr); }
  ThreadAttr(const ThreadAttr&) = delete;
  ThreadAttr& operator=(const ThreadAttr&) = delete;
  pthread_attr_t* get() { return &m_attr; }

 private:
  pthread_attr_t m_attr;
};

}  // namespace

std::vector<std::string> program_args(int argc, char** argv) {
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(argc));
  for (int i = 0; i < argc; ++i) args.push_back(utf8_lossy(argv[i]));
  return args;
}

std::expected<void, std::string> set_env_flag(std::string_view name) {
  std::string var(name);
  if (::setenv(var.c_str(), "1", 1) != 0) {
    return std::unexpected("cannot set environment variable " + var + " to \"1\": " + os_error_text(errno));
  }
  return {};
}

std::expected<void, std::string> apply_webview_defaults() {
  for (std::string_view name : WEBVIEW_DEFAULTS) {
    if (std::getenv(std::string(name).c_str()) != nullptr) continue;
    if (auto set = set_env_flag(name); !set) return set;
  }
  return {};
}

std::expected<ws::AppContext, std::string> build_context_on_own_thread() {
  ThreadAttr attr;
  int rc = pthread_attr_setstacksize(attr.get(), CONTEXT_STACK);
  ContextJob job;
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, attr.get(), build_context, &job);
  if (rc != 0) return std::unexpected("unable to create thread with 8MiB stack: " + os_error_text(rc));
  pthread_setname_np(thread, "create-context");
  pthread_join(thread, nullptr);
  if (!job.result || !*job.result) {
    std::string reason = job.result ? job.result->error() : std::string("no result");
    return std::unexpected("the application context failed during its creation: " + reason);
  }
  return std::move(**job.result);
}

}  // namespace quillnest
