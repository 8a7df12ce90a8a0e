/*
 * Checks how child programs are started, by running real ones such as sh and perl. run_and_wait
 * gives the exit status, spawn_detached returns at once, and both report a failed start as text.
 * What a child saw is learned from its exit status or from a file it writes in a temporary
 * directory, since its output may go to /dev/null. The tests need Linux, as they read /proc.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <thread>
#include <unistd.h>

#include "main/process.hpp"
#include "temp_dir.hpp"

namespace quillnest {
namespace {

using testing::read_file;
using testing::TempDir;

TEST(Process, RunAndWaitGivesTheExitStatus) {
  EXPECT_EQ(run_and_wait({"sh", "-c", "exit 0"}, ChildOutput::Null), 0);
  EXPECT_EQ(run_and_wait({"sh", "-c", "exit 7"}, ChildOutput::Null), 7);
  // The shell kills itself with signal 9. Death by a signal is reported as 128 plus its number,
  // here 137, as shells do.
  EXPECT_EQ(run_and_wait({"sh", "-c", "kill -9 $$"}, ChildOutput::Null), 128 + 9);
}

// A program that cannot be started must be an error, not an exit status such as the 127 of a
// shell. This holds for the detached start too, so it has to learn of the failure before it
// returns.
TEST(Process, StartFailureIsTheOsText) {
  auto missing = run_and_wait({"qn-no-such-program-here"}, ChildOutput::Null);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "No such file or directory");
  auto detached = spawn_detached({"/nonexistent/qn"}, ChildOutput::Null);
  ASSERT_FALSE(detached.has_value());
  EXPECT_EQ(detached.error(), "No such file or directory");
}

// Gives an empty string when the descriptor is not open, since the error is dropped.
std::string fd_target(int fd) {
  std::error_code ignored;
  return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ignored).string();
}

// What the child's descriptors 0, 1 and 2 point at, one per line.
std::string child_descriptors(ChildOutput output, const std::filesystem::path& out) {
  // Written to a named file, so that the child's own descriptors stay as they were given.
  std::string script = R"(open(my $f, ">", shift) or die; print $f readlink("/proc/self/fd/$_"), "\n" for 0..2)";
  EXPECT_EQ(run_and_wait({"perl", "-e", script, out.string()}, output), 0);
  return read_file(out);
}

TEST(Process, ArgumentsArePassedWhole) {
  TempDir dir;
  std::filesystem::path out = dir.path() / "out";
  // printf repeats its format for each argument, so the bar after each one makes even the empty
  // argument visible. The "sh" after the script becomes $0 and is not printed.
  std::string script = "printf '%s|' \"$@\" > '" + out.string() + "'";
  ASSERT_EQ(run_and_wait({"sh", "-c", script, "sh", "-- a", "b c", "", "$HOME"}, ChildOutput::Null), 0);
  EXPECT_EQ(read_file(out), "-- a|b c||$HOME|");
}

TEST(Process, AnArgumentWithANulRunsNothing) {
  TempDir dir;
  std::filesystem::path out = dir.path() / "ran";
  const std::string touch = "touch '" + out.string() + "'";
  // The explicit length, 6 + 1 + 5 = 12, keeps the part after the NUL; without it the string would
  // end at "before".
  auto waited = run_and_wait({"sh", "-c", touch, "sh", std::string("before\0after", 12)}, ChildOutput::Null);
  ASSERT_FALSE(waited.has_value());
  EXPECT_EQ(waited.error(), "a program argument holds a NUL");
  auto detached = spawn_detached({"sh", "-c", touch + std::string("\0; exit", 7)}, ChildOutput::Null);
  ASSERT_FALSE(detached.has_value());
  EXPECT_EQ(detached.error(), "a program argument holds a NUL");
  // Nobody waits for a detached child, so this gives one that was started by mistake the time to
  // create the file.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_FALSE(std::filesystem::exists(out));
}

TEST(Process, StandardStreams) {
  TempDir dir;
  std::filesystem::path out = dir.path() / "out";
  // Null replaces just the output and error streams; standard input stays that of the test in both
  // modes.
  EXPECT_EQ(child_descriptors(ChildOutput::Null, out), fd_target(0) + "\n/dev/null\n/dev/null\n");
  EXPECT_EQ(child_descriptors(ChildOutput::Inherit, out),
            fd_target(0) + "\n" + fd_target(1) + "\n" + fd_target(2) + "\n");
}

TEST(Process, OwnDescriptorsAreNotInherited) {
  TempDir dir;
  // A number below 3 would be a standard stream, which a child has anyway. As the descriptor lacks
  // close-on-exec, it is the start of the child that must keep it back.
  int fd = ::open((dir.path() / "held").c_str(), O_WRONLY | O_CREAT, 0600);  // no close-on-exec
  ASSERT_GE(fd, 3);
  auto status = run_and_wait({"sh", "-c", "test ! -e /proc/self/fd/" + std::to_string(fd)}, ChildOutput::Null);
  ::close(fd);
  EXPECT_EQ(status, 0);
}

// Counts the direct children of this process that have ended but were not yet waited for.
int zombie_children() {
  int count = 0;
  std::string self = std::to_string(::getpid());
  DIR* proc = ::opendir("/proc");
  while (dirent* entry = ::readdir(proc)) {
    std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
    std::string line;
    // Entries without a readable stat file are skipped: those that are no process, and a process
    // that ended during the scan.
    if (!std::getline(stat, line)) continue;
    // The program name stands in parentheses and may hold spaces or a parenthesis itself, so the
    // fields are counted from the last one. In "42 (a) b) Z 7 1" the state Z is two characters
    // after it and the parent 7 begins four after it.
    std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 4 >= line.size()) continue;
    char state = line[close + 2];
    std::string rest = line.substr(close + 4);
    std::string ppid = rest.substr(0, rest.find(' '));
    if (state == 'Z' && ppid == self) ++count;
  }
  ::closedir(proc);
  return count;
}

TEST(Process, DetachedChildrenAreReaped) {
  TempDir dir;
  std::filesystem::path mark = dir.path() / "mark";
  // The children append, so that none overwrites the mark of another.
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(spawn_detached({"sh", "-c", "echo x >> '" + mark.string() + "'"}, ChildOutput::Null));
  // Polls for at most 300 * 10 ms, about three seconds. Five marks of two bytes make the size 10;
  // after that the loop waits until no zombie is left.
  for (int i = 0; i < 300 && (read_file(mark).size() < 10 || zombie_children() > 0); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(read_file(mark), "x\nx\nx\nx\nx\n");
  EXPECT_EQ(zombie_children(), 0);
}

TEST(Process, DetachedDoesNotWait) {
  auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(spawn_detached({"sleep", "2"}, ChildOutput::Null));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST(Process, OwnExecutableIsThisTest) {
  auto exe = own_executable_path();
  ASSERT_TRUE(exe.has_value());
  // Ties the test to the name of its binary; a renamed build target needs the same change here.
  EXPECT_EQ(exe->filename(), "app_main_tests");
}

}  // namespace
}  // namespace quillnest
