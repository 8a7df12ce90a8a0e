#include "main/process.hpp"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace quillnest {
namespace {

class SpawnSetup {
 public:
  explicit SpawnSetup(ChildOutput output) {
    posix_spawn_file_actions_init(&m_actions);
    posix_spawnattr_init(&m_attr);
    if (output == ChildOutput::Null) {
      posix_spawn_file_actions_addopen(&m_actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&m_actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    // The toolkit's sockets and our lock files are no business of the child.
    posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&m_attr, &none);
    posix_spawnattr_setsigdefault(&m_attr, &defaults);
    posix_spawnattr_setflags(&m_attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&m_attr);
    posix_spawn_file_actions_destroy(&m_actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  std::expected<pid_t, std::string> spawn(const std::vector<std::string>& argv) {
    if (argv.empty()) return std::unexpected(os_error_text(EINVAL));
    // The kernel would read each argument up to its first NUL: run nothing rather than a cut text.
    for (const std::string& a : argv)
      if (a.find('\0') != std::string::npos) return std::unexpected(std::string("a program argument holds a NUL"));
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, args[0], &m_actions, &m_attr, args.data(), environ);
    if (rc != 0) return std::unexpected(os_error_text(rc));
    return pid;
  }

 private:
  posix_spawn_file_actions_t m_actions;
  posix_spawnattr_t m_attr;
};

int wait_for(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

std::string os_error_text(int error) { return std::system_category().message(error); }

std::expected<std::filesystem::path, std::string> own_executable_path() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::unexpected(error.message());
  return path;
}

std::expected<int, std::string> run_and_wait(const std::vector<std::string>& argv, ChildOutput output) {
  SpawnSetup setup(output);
  std::expected<pid_t, std::string> pid = setup.spawn(argv);
  if (!pid) return std::unexpected(pid.error());
  return wait_for(*pid);
}

std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv, ChildOutput output) {
  SpawnSetup setup(output);
  std::expected<pid_t, std::string> pid = setup.spawn(argv);
  if (!pid) return std::unexpected(pid.error());
  // Nobody waits for the child; a small waiter thread reaps it when it ends.
  try {
    std::thread([child = *pid] { wait_for(child); }).detach();
  } catch (const std::system_error&) {
    // Without a waiter the child stays a zombie until we exit; it was still started.
  }
  return {};
}

}  // namespace quillnest
