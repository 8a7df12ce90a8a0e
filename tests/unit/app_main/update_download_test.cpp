/*
 * Takes an update through its whole course on a real file system: begin makes the folder and an
 * empty file, chunks append decoded bytes, the install check compares sizes and then the
 * signature, and the start runs the checked file. The steps share one UpdateSlot, which remembers
 * the current download, so their order matters and a new begin replaces what went before. Many
 * tests put links, foreign folders or swapped files in the way and then look at what was written
 * and where. Cases that need a folder owned by someone else run only as root.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <pwd.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "main/update_download.hpp"
#include "signing_keys.hpp"
#include "temp_dir.hpp"

namespace quillnest {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

// Reads a result's error only when there is one, so a wrong success fails with a message.
template <class T, class E>
std::string error_of(const std::expected<T, E>& result) {
  return result ? std::string("(succeeded)") : std::string(result.error());
}

// Permission bits and kind of path itself, links not followed; 0 when it is not there.
mode_t lmode(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

// Sets the process-wide umask for one scope. umask returns the previous value, which the
// destructor puts back, so nested scopes unwind correctly.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : m_saved(::umask(mask)) {}
  ~ScopedUmask() { ::umask(m_saved); }
  ScopedUmask(const ScopedUmask&) = delete;
  ScopedUmask& operator=(const ScopedUmask&) = delete;

 private:
  mode_t m_saved;
};

// The unprivileged account that plays the other local user (root can hand it folders).
const passwd* other_user() { return ::getpwnam("nobody"); }

class UpdateDownloadTest : public ::testing::Test {
 protected:
  std::filesystem::path folder() const { return m_tmp.path() / "lumvo-update"; }

  // For tests that expect success: an error is recorded but the test goes on with an empty path.
  // Tests that expect a refusal call update_begin themselves.
  std::filesystem::path begin(std::string_view name, std::uint64_t total = 0) {
    auto path = update_begin(m_slot, name, total, m_tmp.path());
    EXPECT_TRUE(path.has_value()) << (path ? "" : path.error());
    return path.value_or(std::filesystem::path());
  }

  // Declared before the slot, so the slot is destroyed first and the directory is removed after
  // it.
  TempDir m_tmp;
  UpdateSlot m_slot;
};

TEST_F(UpdateDownloadTest, BeginStoresTheCleanedNameInTheFolder) {
  // Only the last path component counts, and the space and parentheses are dropped from it: "Setup
  // (1).EXE" becomes "Setup1.EXE". The upper-case ending is accepted and kept.
  std::filesystem::path path = begin("../../x/Setup (1).EXE");
  EXPECT_EQ(path, folder() / "Setup1.EXE");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(UpdateDownloadTest, BeginRefusalsTouchNothing) {
  // The second name has 126 + 4 = 130 characters and is refused for its length, although ".exe" is
  // an accepted kind.
  const std::pair<std::string, std::string_view> cases[] = {
      {"...", "bad installer name"},
      {std::string(126, 'a') + ".exe", "bad installer name"},
      {"notes.txt", "unsupported installer kind"},
  };
  for (const auto& [name, error] : cases) {
    SCOPED_TRACE(name);
    auto path = update_begin(m_slot, name, 0, m_tmp.path());
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error(), error);
  }
  // A refused name must leave no trace: neither the folder on disk nor a download in the slot.
  EXPECT_FALSE(std::filesystem::exists(folder()));
  EXPECT_EQ(error_of(update_chunk(m_slot, "QUJD")), "no download in progress");
}

TEST_F(UpdateDownloadTest, BeginTruncatesAndRestarts) {
  std::filesystem::path path = begin("a.deb", 3);
  ASSERT_TRUE(update_chunk(m_slot, "QUJD").has_value());
  // The same name gives the same path, but the three bytes already written, the count and the
  // expected total of 3 are all reset. The next chunk decodes to one byte, hence 1 received and a
  // total of 0.
  EXPECT_EQ(begin("a.deb"), path);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  auto progress = update_chunk(m_slot, "QQ==");
  ASSERT_TRUE(progress.has_value());
  EXPECT_EQ(progress->received, 1u);
  EXPECT_EQ(progress->total, 0u);
}

// A umask of 0 must not leave the folder open (and so refused next time), nor may a umask that
// takes the owner's own bits lock us out of it.
TEST_F(UpdateDownloadTest, BeginUnderAnyUmaskLeavesAFolderWeCanUseAgain) {
  // With 0277 a folder asked for as 0700 would come out as 0500, and with 0777 as 0000, so the
  // mode has to be set apart from the creation.
  for (mode_t mask : {0000, 0277, 0777}) {
    SCOPED_TRACE(::testing::Message() << "umask " << std::oct << mask);
    std::filesystem::remove_all(folder());
    {
      // The inner scope ends before the second begin, which must accept the folder left behind
      // under a usual umask.
      ScopedUmask under(mask);
      std::filesystem::path first = begin("first.exe");
      // The mask 07777 also covers the setuid, setgid and sticky bits, so none of those may be
      // left set either.
      EXPECT_EQ(lmode(folder()) & 07777, 0700u);
      EXPECT_TRUE(std::filesystem::is_regular_file(first));
    }
    ScopedUmask normal(022);
    std::filesystem::path second = begin("second.exe");
    EXPECT_EQ(second, folder() / "second.exe");
    EXPECT_TRUE(std::filesystem::is_regular_file(second));
    EXPECT_EQ(lmode(folder()) & 07777, 0700u);
  }
}

// A folder of ours that group or others could write is closed before use, and the installer's
// name in it, which a stranger may have planted as a link to one of our files (perhaps while the
// folder was open), is made afresh.
TEST_F(UpdateDownloadTest, BeginClosesTheFolderAndMakesTheFileAfresh) {
  struct Case {
    const char* name;
    mode_t mode;
    bool foreign_group;
    bool plant_hard_link;
  };
  const Case cases[] = {
      {"open to all, a link planted at the name", 0777, false, false},
      {"group-writable for a foreign group, a link planted at the name", 0770, true, false},
      {"group-writable, a hard link planted at the name", 0770, true, true},
      {"readable by others only", 0755, false, false},
      {"private, a hard link left at the name", 0700, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder());
    std::filesystem::path victim = m_tmp.path() / "victim";
    write_file(victim, "our own file");
    std::filesystem::create_directory(folder());
    // The mode is set explicitly because the umask would narrow the one given at creation.
    ASSERT_EQ(::chmod(folder().c_str(), c.mode), 0);
    // Only root can give the folder to a foreign group. Otherwise the case still runs with the
    // user's own group; the -1 leaves the owner as it is.
    if (c.foreign_group && ::geteuid() == 0) {
      ASSERT_EQ(::chown(folder().c_str(), -1, other_user()->pw_gid), 0);
    }
    if (c.plant_hard_link) {
      std::filesystem::create_hard_link(victim, folder() / "a.exe");
    } else {
      std::filesystem::create_symlink(victim, folder() / "a.exe");
    }

    auto path = update_begin(m_slot, "a.exe", 0, m_tmp.path());
    ASSERT_TRUE(path.has_value()) << path.error();
    EXPECT_EQ(lmode(folder()) & 07777, 0700u);
    EXPECT_TRUE(S_ISREG(lmode(*path)));
    // A count of 1 shows that the planted hard link was replaced by a new file; truncating the
    // file in place would have left it at 2 and emptied the victim.
    EXPECT_EQ(std::filesystem::hard_link_count(*path), 1u);
    EXPECT_EQ(read_file(victim), "our own file");
    ASSERT_TRUE(update_chunk(m_slot, "QUJD").has_value());
    EXPECT_EQ(read_file(*path), "ABC");
    // Read a second time because begin could spare the victim and the chunk still write through to
    // it.
    EXPECT_EQ(read_file(victim), "our own file");
  }
}

// A link in the folder's place, or a folder of another user, is refused and gets nothing written.
TEST_F(UpdateDownloadTest, BeginRefusesAFolderThatIsNotOurs) {
  const std::filesystem::path elsewhere = m_tmp.path() / "elsewhere";
  struct Case {
    const char* name;
    bool needs_root;  // to hand a folder to another user
    // An ASSERT inside one of these functions leaves only that function, so the loop goes on after
    // a failed chown.
    std::function<void()> make;
    std::filesystem::path inside;  // where a file would land
    std::string_view error;
  };
  // A link is refused even when it leads to a private folder of our own. Root may write into other
  // users' folders, so in the last two cases the refusal cannot be left to the system's permission
  // check.
  const Case cases[] = {
      {"a link to a folder open to all", false,
       [&] {
         std::filesystem::create_directory(elsewhere);
         ::chmod(elsewhere.c_str(), 0777);
         std::filesystem::create_directory_symlink(elsewhere, folder());
       },
       elsewhere, "Not a directory"},
      {"a link to a private folder of ours", false,
       [&] {
         std::filesystem::create_directory(elsewhere);
         ::chmod(elsewhere.c_str(), 0700);
         std::filesystem::create_directory_symlink(elsewhere, folder());
       },
       elsewhere, "Not a directory"},
      {"another user's private folder", true,
       [&] {
         std::filesystem::create_directory(folder());
         ::chmod(folder().c_str(), 0700);
         ASSERT_EQ(::chown(folder().c_str(), other_user()->pw_uid, other_user()->pw_gid), 0);
       },
       folder(), "Permission denied"},
      {"another user's folder open to all", true,
       [&] {
         std::filesystem::create_directory(folder());
         ::chmod(folder().c_str(), 0777);
         ASSERT_EQ(::chown(folder().c_str(), other_user()->pw_uid, other_user()->pw_gid), 0);
       },
       folder(), "Permission denied"},
  };
  int skipped = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needs_root && ::geteuid() != 0) {
      ++skipped;
      continue;
    }
    std::filesystem::remove_all(folder());
    // Removing the folder above deletes only a link, not what it points to, so the target has to
    // be cleared separately for the next case.
    std::filesystem::remove_all(elsewhere);
    c.make();
    // Taken after the setup and compared after the refusal, to show that the mode of a folder that
    // is not ours was left alone.
    const mode_t before = lmode(c.inside);
    auto path = update_begin(m_slot, "a.exe", 0, m_tmp.path());
    EXPECT_EQ(error_of(path), c.error);
    EXPECT_FALSE(std::filesystem::exists(c.inside / "a.exe"));
    EXPECT_EQ(lmode(c.inside), before);  // not changed, not ours to change
  }
  EXPECT_EQ(error_of(update_chunk(m_slot, "QUJD")), "no download in progress");
  // Skipping returns from the test, so it comes last, after the cases that could run have been
  // checked.
  if (skipped > 0) GTEST_SKIP() << skipped << " cases need root to hand a folder to another user";
}

// The folder is checked once and held: swapping it afterwards does not redirect the chunks.
TEST_F(UpdateDownloadTest, ChunksStayInTheCheckedFolder) {
  begin("a.exe");
  const std::filesystem::path moved = m_tmp.path() / "moved", elsewhere = m_tmp.path() / "elsewhere";
  std::filesystem::rename(folder(), moved);
  std::filesystem::create_directory(elsewhere);
  ::chmod(elsewhere.c_str(), 0777);
  // The decoy already holds an "a.exe", so a chunk that opened the file by its full path would
  // succeed and write here.
  write_file(elsewhere / "a.exe", "");
  std::filesystem::create_directory_symlink(elsewhere, folder());

  auto progress = update_chunk(m_slot, "QUJD");
  ASSERT_TRUE(progress.has_value()) << progress.error();
  EXPECT_EQ(progress->received, 3u);
  EXPECT_EQ(read_file(moved / "a.exe"), "ABC");
  EXPECT_EQ(read_file(elsewhere / "a.exe"), "");
}

TEST_F(UpdateDownloadTest, BeginAnswersTheOsErrorWhenTheFolderCannotBeMade) {
  write_file(folder(), "a file where the folder belongs");
  auto path = update_begin(m_slot, "a.exe", 0, m_tmp.path());
  ASSERT_FALSE(path.has_value());
  EXPECT_EQ(path.error(), "Not a directory");
}

TEST_F(UpdateDownloadTest, ChunksAppendAndCount) {
  std::filesystem::path path = begin("Lumvo.AppImage", 3);
  // The chunks decode to "A", "B", an error, nothing, and "ABC". Missing padding is accepted,
  // white space is skipped and what follows '=' is ignored, but '-' is not in the alphabet. The
  // refused chunk leaves the count alone: 1, 2, 2, then 5.
  auto first = update_chunk(m_slot, "QQ");
  auto second = update_chunk(m_slot, "Qg==");
  auto bad = update_chunk(m_slot, "QUJ-");
  auto empty = update_chunk(m_slot, "");
  auto third = update_chunk(m_slot, "Q U\nJ D=!!");
  ASSERT_TRUE(first && second && empty && third);
  EXPECT_EQ(first->received, 1u);
  EXPECT_EQ(second->received, 2u);
  EXPECT_EQ(error_of(bad), "bad base64");
  EXPECT_EQ(empty->received, 2u);
  EXPECT_EQ(third->received, 5u);
  // Receiving 5 bytes of an announced 3 is no error at this stage; the install check is what
  // compares the two.
  EXPECT_EQ(third->total, 3u);
  EXPECT_EQ(read_file(path), "ABABC");
}

TEST_F(UpdateDownloadTest, ChunkAnswersTheOsErrorWhenTheFileIsGone) {
  std::filesystem::path path = begin("a.exe");
  std::filesystem::remove(path);
  // The chunk has to find the file by name again, and it must not create one: a new file would
  // hold only the later part of the download.
  auto progress = update_chunk(m_slot, "QUJD");
  ASSERT_FALSE(progress.has_value());
  EXPECT_EQ(progress.error(), "No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(path));  // never re-created
}

TEST_F(UpdateDownloadTest, PoisonedSlotRefusesEveryCommand) {
  begin("a.exe");
  // An exception that escapes while the lock is held marks the slot as poisoned for good, and it
  // still reaches the caller.
  EXPECT_THROW(m_slot.with_lock([](UpdateDownload&) { throw std::runtime_error("holder failed"); }),
               std::runtime_error);
  EXPECT_EQ(error_of(update_begin(m_slot, "b.exe", 0, m_tmp.path())), "state poisoned");
  // The file is made before the slot is locked, so it exists although the command was refused.
  EXPECT_TRUE(std::filesystem::exists(folder() / "b.exe"));  // the empty file stays
  EXPECT_EQ(error_of(update_chunk(m_slot, "QUJD")), "state poisoned");
  EXPECT_EQ(error_of(update_chunk(m_slot, "QUJ-")), "bad base64");  // decoded before the lock
  // The slot is looked at first, so the nonexistent key does not matter.
  EXPECT_EQ(error_of(update_check_install(m_slot, "x", "/nonexistent")), "state poisoned");
  EXPECT_EQ(read_file(folder() / "a.exe"), "");
}

class UpdateInstallTest : public UpdateDownloadTest {
 protected:
  void SetUp() override {
    m_keys = testing::make_key_pair(m_tmp.path(), "release");
    ASSERT_TRUE(std::filesystem::exists(m_keys.public_pem));
  }
  std::expected<CheckedInstaller, std::string> install(const std::string& signature) {
    return update_check_install(m_slot, signature, m_keys.public_pem);
  }
  testing::KeyPair m_keys;
};

TEST_F(UpdateInstallTest, SizeChecksComeBeforeTheSignature) {
  EXPECT_EQ(error_of(install("")), "no download in progress");
  std::filesystem::path path = begin("a.AppImage");
  // Received count and file size agree at 0 here, but an empty download still counts as
  // incomplete.
  EXPECT_EQ(error_of(install("")), "incomplete download");  // empty file
  ASSERT_TRUE(update_chunk(m_slot, "QUJD"));
  // Four bytes on disk against three received: the file was changed by something other than a
  // chunk.
  write_file(path, "ABCD");
  EXPECT_EQ(error_of(install("")), "incomplete download");  // longer than received
  begin("a.AppImage", 2);
  ASSERT_TRUE(update_chunk(m_slot, "QUJD"));
  // The signature is a good one, so only the announced total of 2 against 3 received can cause the
  // refusal.
  EXPECT_EQ(error_of(install(testing::sign_file(m_keys, path))), "size mismatch");
  // A total of 0 means that no size was announced. The comparison is left out and the check gets
  // as far as the signature.
  begin("a.AppImage");
  ASSERT_TRUE(update_chunk(m_slot, "QUJD"));
  EXPECT_EQ(error_of(install("")), "lumvo_update_install: installer signature is missing");
}

TEST_F(UpdateInstallTest, RefusedSignatureLeavesTheFileAlone) {
  std::filesystem::path path = begin("Lumvo.AppImage");
  ASSERT_TRUE(update_chunk(m_slot, "IyEvYmluL3NoCg=="));
  ::chmod(path.c_str(), 0600);
  // Made with the right key but over a different file, so the key alone is not enough to pass.
  std::string wrong = testing::sign_file(m_keys, m_keys.public_pem);
  EXPECT_EQ(error_of(install(wrong)), "lumvo_update_install: installer signature does not verify");
  // The mode was set to 0600 beforehand, so an execute bit given before the signature was accepted
  // would show here.
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // The refusal does not end the download: the same slot accepts the right signature afterwards.
  auto checked = install(testing::sign_file(m_keys, path));
  ASSERT_TRUE(checked.has_value()) << checked.error();
  EXPECT_EQ(checked->path, path);
}

// A real start: the AppImage is a small script that leaves a mark where the test can see it.
TEST_F(UpdateInstallTest, AppImageIsMadeExecutableAndRun) {
  std::filesystem::path mark = m_tmp.path() / "ran";
  std::filesystem::path path = begin("Lumvo.AppImage");
  // The script writes the number of its arguments, so the mark shows both that it ran and how it
  // was called.
  std::string script = "#!/bin/sh\necho \"$#\" > '" + mark.string() + "'\n";
  write_file(m_tmp.path() / "script", script);
  std::string encoded = testing::run_capture("base64 -w0 '" + (m_tmp.path() / "script").string() + "'");
  ASSERT_TRUE(update_chunk(m_slot, encoded));
  auto checked = install(testing::sign_file(m_keys, path));
  ASSERT_TRUE(checked.has_value()) << checked.error();
  ASSERT_TRUE(start_installer(*checked).has_value());
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            static_cast<std::filesystem::perms>(0755));
  // The start does not wait for the program, so the mark is polled for up to 200 * 10 ms = 2 s. It
  // waits for content, not mere existence, because the shell creates the file before echo fills
  // it.
  for (int i = 0; i < 200 && read_file(mark).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_file(mark), "0\n");  // run without arguments
}

// The installer is started by its path, so the path must still lead to the folder and the file
// that were checked; what was put in their place (here a program of its own) is not started.
TEST_F(UpdateInstallTest, StartRefusesWhatWasSwappedInAfterTheCheck) {
  const std::filesystem::path mark = m_tmp.path() / "swapped-ran";
  // Leaves its mark only if it is run, which turns a wrong start into something the test can see.
  const std::string other_program = "#!/bin/sh\necho ran > '" + mark.string() + "'\n";
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> swap;
  };
  const Case cases[] = {
      {"the folder moved away and another put in its place",
       [&](const std::filesystem::path& path) {
         std::filesystem::rename(folder(), m_tmp.path() / "moved");
         std::filesystem::create_directory(folder());
         ::chmod(folder().c_str(), 0700);
         write_file(path, other_program);
       }},
      {"the file replaced under its name",
       [&](const std::filesystem::path& path) {
         // Removing first makes a new file under the old name; writing alone would change the
         // content of the very file that was checked.
         std::filesystem::remove(path);
         write_file(path, other_program);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(folder());
    // The first case fills this name, and a rename onto a folder that is not empty fails, so it
    // must be gone before that case could run again.
    std::filesystem::remove_all(m_tmp.path() / "moved");
    std::filesystem::path path = begin("Lumvo.AppImage");
    ASSERT_TRUE(update_chunk(m_slot, "IyEvYmluL3NoCg=="));  // "#!/bin/sh"
    auto checked = install(testing::sign_file(m_keys, path));
    ASSERT_TRUE(checked.has_value()) << checked.error();
    c.swap(path);
    ::chmod(path.c_str(), 0755);
    // The replacement was just given mode 0755, so the refusal cannot come from a missing execute
    // bit.
    EXPECT_EQ(error_of(start_installer(*checked)), "Failed to start installer: Permission denied");
    // Gives a program that was started by mistake time to leave its mark; without the wait the
    // next check could pass too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(std::filesystem::exists(mark));
  }
}

TEST_F(UpdateInstallTest, StartFailureNamesTheOsError) {
  // An ".exe" is not given the execute bit on start as the AppImage is, so the mode set below
  // stays in force.
  std::filesystem::path path = begin("Setup.exe");
  ASSERT_TRUE(update_chunk(m_slot, "QUJD"));
  auto checked = install(testing::sign_file(m_keys, path));
  ASSERT_TRUE(checked.has_value()) << checked.error();
  ::chmod(path.c_str(), 0644);  // not executable: the exec fails
  EXPECT_EQ(error_of(start_installer(*checked)), "Failed to start installer: Permission denied");
}

TEST(TempDirectory, FromTmpdir) {
  const char* saved = std::getenv("TMPDIR");
  // Copied at once, because the pointer from getenv may no longer be valid after setenv changes
  // the variable.
  std::string keep = saved ? saved : "";
  ::setenv("TMPDIR", "/some/where", 1);
  EXPECT_EQ(temp_directory(), "/some/where");
  ::setenv("TMPDIR", "", 1);
  // An empty TMPDIR counts the same as an unset one.
  EXPECT_EQ(temp_directory(), "/tmp");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(temp_directory(), "/tmp");
  // If the variable was not set before, the unsetenv above has already restored that state.
  if (saved) ::setenv("TMPDIR", keep.c_str(), 1);
}

}  // namespace
}  // namespace quillnest
