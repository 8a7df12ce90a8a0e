// One contender: takes the device lock ITERATIONS times and increments a counter file under it.
// Exit 0 when done, 3 when it saw another holder inside, 4 when the lock could not be taken.
//   lock_worker DIR COUNTER ITERATIONS [decoys]
// With "decoys" it plants an already-stale lock file whenever the path is free, so that contenders
// keep racing to remove stale files while others take fresh locks.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "shared_signin/dir.hpp"

namespace {

long read_counter(const std::string& path) {
  std::ifstream in(path);
  long value = 0;
  in >> value;
  return value;
}

void write_counter(const std::string& path, long value) {
  std::ofstream(path, std::ios::trunc) << value;
}

void plant_decoy(const std::filesystem::path& lock_path) {
  const int fd = ::open(lock_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const timespec times[2] = {now, timespec{now.tv_sec - 60, now.tv_nsec}};
  ::futimens(fd, times);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  const std::filesystem::path dir = argv[1];
  const std::string counter = argv[2];
  const long iterations = std::atol(argv[3]);
  const bool decoys = argc > 4 && std::string(argv[4]) == "decoys";
  const std::filesystem::path inside = dir / "inside";
  for (long i = 0; i < iterations; ++i) {
    if (decoys) plant_decoy(dir / "device.lock");
    auto lock = shared_signin::acquire_device_lock(dir, std::chrono::seconds(60));
    if (!lock) return 4;
    // A second holder would find this file: the exclusion broke.
    const int mark = ::open(inside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (mark < 0) return 3;
    ::close(mark);
    const long value = read_counter(counter);
    std::this_thread::sleep_for(std::chrono::microseconds(200));  // widen the read-modify-write window
    write_counter(counter, value + 1);
    ::unlink(inside.c_str());
  }
  return 0;
}
