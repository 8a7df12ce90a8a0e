// Staleness of a lock file and taking over a stale one; apart from the acquire loop so tests can drive the race.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <filesystem>

namespace shared_signin::detail {

// More than 20 s between the modification time and now; a future time is never stale.
bool is_stale(const timespec& modified, const timespec& now);

enum class StaleTakeover {
  Taken,  // the stale file is gone and our own lock file stands at the path: the lock is held
  Gone,   // nothing stands at the path any more: attempt again at once
  Busy,   // treat the path as a held lock
};

// Replaces the lock file described by `found` (a stat of the path judged stale) with a fresh one of ours.
StaleTakeover take_stale_lock(const std::filesystem::path& lock_path, const struct stat& found);
// For file systems that cannot exchange two names: moves the file aside, deletes it if it is the
// one found stale, else puts it back. True when that file is gone.
bool remove_stale_lock_aside(const std::filesystem::path& lock_path, const struct stat& found);
// Writes "PID\n" into a new lock file, repeating interrupted and partial writes; failures ignored.
void write_pid(int fd);

}  // namespace shared_signin::detail
