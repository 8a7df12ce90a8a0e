// Preloaded (LD_PRELOAD) into a program under measurement: stamps every script-message reply it
// sends, so that a page's command round trip is timed natively without changing the program. For a
// page that sends its calls one after the other, the time between two replies is one full trip.
//
// LV_REPLY_CLOCK_LOG names the output file. Whenever NAME.request exists, the stamps so far are
// written, as little-endian signed 64-bit microseconds of CLOCK_MONOTONIC, to NAME.part, which is
// then renamed to NAME, and the request is removed. (No signal: JavaScriptCore owns SIGUSR1.)
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t CAPACITY = size_t{1} << 20;
constexpr size_t PATH_MAX_BYTES = 4096;

int64_t g_stamps[CAPACITY];  // untouched pages cost nothing
std::atomic<size_t> g_count{0};
char g_log_path[PATH_MAX_BYTES];
char g_part_path[PATH_MAX_BYTES + 8];
char g_request_path[PATH_MAX_BYTES + 16];

void stamp() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const size_t index = g_count.fetch_add(1, std::memory_order_relaxed);
  if (index < CAPACITY) g_stamps[index] = int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

void dump() {
  size_t count = g_count.load(std::memory_order_relaxed);
  if (count > CAPACITY) count = CAPACITY;
  const int fd = open(g_part_path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const char* bytes = reinterpret_cast<const char*>(g_stamps);
  size_t left = count * sizeof(int64_t);
  while (left > 0) {
    const ssize_t written = write(fd, bytes, left);
    if (written <= 0) break;
    bytes += written;
    left -= static_cast<size_t>(written);
  }
  close(fd);
  rename(g_part_path, g_log_path);
}

// Polls for a request twenty times a second: cheap enough not to disturb what is measured.
void* watch_requests(void*) {
  const timespec pause{0, 50 * 1000 * 1000};
  for (;;) {
    nanosleep(&pause, nullptr);
    if (access(g_request_path, F_OK) == 0) {
      dump();
      unlink(g_request_path);
    }
  }
  return nullptr;
}

__attribute__((constructor)) void install() {
  const char* path = std::getenv("LV_REPLY_CLOCK_LOG");
  if (!path || std::strlen(path) >= PATH_MAX_BYTES) return;
  std::strcpy(g_log_path, path);
  std::strcpy(g_part_path, path);
  std::strcat(g_part_path, ".part");
  std::strcpy(g_request_path, path);
  std::strcat(g_request_path, ".request");
  // Only this process is measured: the web and network processes it starts must not load us.
  unsetenv("LD_PRELOAD");
  unsetenv("LV_REPLY_CLOCK_LOG");
  pthread_t watcher;
  if (pthread_create(&watcher, nullptr, watch_requests, nullptr) == 0) pthread_detach(watcher);
}

template <class Fn>
Fn real(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

struct _WebKitScriptMessageReply;
struct _JSCValue;

void webkit_script_message_reply_return_value(_WebKitScriptMessageReply* reply, _JSCValue* value) {
  using Fn = void (*)(_WebKitScriptMessageReply*, _JSCValue*);
  static const Fn next = real<Fn>("webkit_script_message_reply_return_value");
  stamp();
  next(reply, value);
}

void webkit_script_message_reply_return_error_message(_WebKitScriptMessageReply* reply, const char* message) {
  using Fn = void (*)(_WebKitScriptMessageReply*, const char*);
  static const Fn next = real<Fn>("webkit_script_message_reply_return_error_message");
  stamp();
  next(reply, message);
}

}  // extern "C"
