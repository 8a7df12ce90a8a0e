#include <gtest/gtest.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

#include "main/update_download.hpp"
#include "signing_keys.hpp"
#include "temp_dir.hpp"

namespace quillnest {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

class UpdateDownloadTest : public ::testing::Test {
 protected:
  std::filesystem::path folder() const { return m_tmp.path() / "lumvo-update"; }

  std::filesystem::path begin(std::string_view name, std::uint64_t total = 0) {
    auto path = update_begin(m_slot, name, total, m_tmp.path());
    EXPECT_TRUE(path.has_value()) << (path ? "" : path.error());
    return path.value_or(std::filesystem::path());
  }

  TempDir m_tmp;
  UpdateSlot m_slot;
};

TEST_F(UpdateDownloadTest, BeginStoresTheCleanedNameInTheFolder) {
  std::filesystem::path path = begin("../../x/Setup (1).EXE");
  EXPECT_EQ(path, folder() / "Setup1.EXE");
  EXPECT_TRUE(std::filesystem::is_regular_file(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(UpdateDownloadTest, BeginRefusalsTouchNothing) {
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
  EXPECT_FALSE(std::filesystem::exists(folder()));
  EXPECT_EQ(update_chunk(m_slot, "QUJD").error(), "no download in progress");
}

TEST_F(UpdateDownloadTest, BeginTruncatesAndRestarts) {
  std::filesystem::path path = begin("a.deb", 3);
  ASSERT_TRUE(update_chunk(m_slot, "QUJD").has_value());
  EXPECT_EQ(begin("a.deb"), path);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  auto progress = update_chunk(m_slot, "QQ==");
  ASSERT_TRUE(progress.has_value());
  EXPECT_EQ(progress->received, 1u);
  EXPECT_EQ(progress->total, 0u);
}

TEST_F(UpdateDownloadTest, BeginRefusesAFolderThatIsNotPrivate) {
  std::filesystem::create_directories(m_tmp.path() / "elsewhere");
  std::filesystem::create_directory_symlink(m_tmp.path() / "elsewhere", folder());
  auto linked = update_begin(m_slot, "a.exe", 0, m_tmp.path());
  ASSERT_FALSE(linked.has_value());
  EXPECT_FALSE(std::filesystem::exists(m_tmp.path() / "elsewhere" / "a.exe"));
  std::filesystem::remove(folder());

  std::filesystem::create_directory(folder());
  ::chmod(folder().c_str(), 0777);
  auto open = update_begin(m_slot, "a.exe", 0, m_tmp.path());
  ASSERT_FALSE(open.has_value());
  EXPECT_FALSE(std::filesystem::exists(folder() / "a.exe"));
}

TEST_F(UpdateDownloadTest, BeginAnswersTheOsErrorWhenTheFolderCannotBeMade) {
  write_file(folder(), "a file where the folder belongs");
  auto path = update_begin(m_slot, "a.exe", 0, m_tmp.path());
  ASSERT_FALSE(path.has_value());
  EXPECT_EQ(path.error(), "Not a directory");
}

TEST_F(UpdateDownloadTest, ChunksAppendAndCount) {
  std::filesystem::path path = begin("Lumvo.AppImage", 3);
  auto first = update_chunk(m_slot, "QQ");
  auto second = update_chunk(m_slot, "Qg==");
  auto bad = update_chunk(m_slot, "QUJ-");
  auto empty = update_chunk(m_slot, "");
  auto third = update_chunk(m_slot, "Q U\nJ D=!!");
  ASSERT_TRUE(first && second && empty && third);
  EXPECT_EQ(first->received, 1u);
  EXPECT_EQ(second->received, 2u);
  EXPECT_EQ(bad.error(), "bad base64");
  EXPECT_EQ(empty->received, 2u);
  EXPECT_EQ(third->received, 5u);
  EXPECT_EQ(third->total, 3u);
  EXPECT_EQ(read_file(path), "ABABC");
}

TEST_F(UpdateDownloadTest, ChunkAnswersTheOsErrorWhenTheFileIsGone) {
  std::filesystem::path path = begin("a.exe");
  std::filesystem::remove(path);
  auto progress = update_chunk(m_slot, "QUJD");
  ASSERT_FALSE(progress.has_value());
  EXPECT_EQ(progress.error(), "No such file or directory");
  EXPECT_FALSE(std::filesystem::exists(path));  // never re-created
}

TEST_F(UpdateDownloadTest, PoisonedSlotRefusesEveryCommand) {
  begin("a.exe");
  EXPECT_THROW(m_slot.with_lock([](UpdateDownload&) { throw std::runtime_error("holder failed"); }),
               std::runtime_error);
  EXPECT_EQ(update_begin(m_slot, "b.exe", 0, m_tmp.path()).error(), "state poisoned");
  EXPECT_TRUE(std::filesystem::exists(folder() / "b.exe"));  // the empty file stays
  EXPECT_EQ(update_chunk(m_slot, "QUJD").error(), "state poisoned");
  EXPECT_EQ(update_chunk(m_slot, "QUJ-").error(), "bad base64");  // decoded before the lock
  EXPECT_EQ(update_check_install(m_slot, "x", "/nonexistent").error(), "state poisoned");
  EXPECT_EQ(read_file(folder() / "a.exe"), "");
}

class UpdateInstallTest : public UpdateDownloadTest {
 protected:
  void SetUp() override {
    m_keys = testing::make_key_pair(m_tmp.path(), "release");
    ASSERT_TRUE(std::filesystem::exists(m_keys.public_pem));
  }
  std::expected<std::filesystem::path, std::string> install(const std::string& signature) {
    return update_check_install(m_slot, signature, m_keys.public_pem);
  }
  testing::KeyPair m_keys;
};

TEST_F(UpdateInstallTest, SizeChecksComeBeforeTheSignature) {
  EXPECT_EQ(install("").error(), "no download in progress");
  std::filesystem::path path = begin("a.AppImage");
  EXPECT_EQ(install("").error(), "incomplete download");  // empty file
  ASSERT_TRUE(update_chunk(m_slot, "QUJD"));
  write_file(path, "ABCD");
  EXPECT_EQ(install("").error(), "incomplete download");  // longer than received
  begin("a.AppImage", 2);
  ASSERT_TRUE(update_chunk(m_slot, "QUJD"));
  EXPECT_EQ(install(testing::sign_file(m_keys, path)).error(), "size mismatch");
  begin("a.AppImage");
  ASSERT_TRUE(update_chunk(m_slot, "QUJD"));
  EXPECT_EQ(install("").error(), "lumvo_update_install: installer signature is missing");
}

TEST_F(UpdateInstallTest, RefusedSignatureLeavesTheFileAlone) {
  std::filesystem::path path = begin("Lumvo.AppImage");
  ASSERT_TRUE(update_chunk(m_slot, "IyEvYmluL3NoCg=="));
  ::chmod(path.c_str(), 0600);
  std::string wrong = testing::sign_file(m_keys, m_keys.public_pem);
  EXPECT_EQ(install(wrong).error(), "lumvo_update_install: installer signature does not verify");
  EXPECT_EQ(std::filesystem::status(path).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(install(testing::sign_file(m_keys, path)).value(), path);
}

// A real start: the AppImage is a small script that leaves a mark where the test can see it.
TEST_F(UpdateInstallTest, AppImageIsMadeExecutableAndRun) {
  std::filesystem::path mark = m_tmp.path() / "ran";
  std::filesystem::path path = begin("Lumvo.AppImage");
  std::string script = "#!/bin/sh\necho \"$#\" > '" + mark.string() + "'\n";
  write_file(m_tmp.path() / "script", script);
  std::string encoded = testing::run_capture("base64 -w0 '" + (m_tmp.path() / "script").string() + "'");
  ASSERT_TRUE(update_chunk(m_slot, encoded));
  auto checked = install(testing::sign_file(m_keys, path));
  ASSERT_TRUE(checked.has_value()) << checked.error();
  ASSERT_TRUE(start_installer(*checked).has_value());
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            static_cast<std::filesystem::perms>(0755));
  for (int i = 0; i < 200 && read_file(mark).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read_file(mark), "0\n");  // run without arguments
}

TEST_F(UpdateInstallTest, StartFailureNamesTheOsError) {
  std::filesystem::path path = begin("Setup.exe");
  ASSERT_TRUE(update_chunk(m_slot, "QUJD"));
  ::chmod(path.c_str(), 0644);  // not executable: the exec fails
  auto started = start_installer(path);
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), "Failed to start installer: Permission denied");
}

TEST(TempDirectory, FromTmpdir) {
  const char* saved = std::getenv("TMPDIR");
  std::string keep = saved ? saved : "";
  ::setenv("TMPDIR", "/some/where", 1);
  EXPECT_EQ(temp_directory(), "/some/where");
  ::setenv("TMPDIR", "", 1);
  EXPECT_EQ(temp_directory(), "/tmp");
  ::unsetenv("TMPDIR");
  EXPECT_EQ(temp_directory(), "/tmp");
  if (saved) ::setenv("TMPDIR", keep.c_str(), 1);
}

}  // namespace
}  // namespace quillnest
