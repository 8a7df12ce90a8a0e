/*
 * Checks the installer signature verification against real files, with Ed25519 keys and signatures
 * made by the openssl command line. The fixture signs one large file per test, and the tests then
 * alter a single input (the signature, the file or the key) and expect a refusal with a fixed
 * error text. One test races a second thread against the check by cutting the file short while it
 * is being read. The last two leave the fixture aside: one runs the release tool end to end, the
 * other looks at where the public key is expected.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <thread>
#include <unistd.h>

#include "main/signature.hpp"
#include "signing_keys.hpp"
#include "temp_dir.hpp"

namespace quillnest {
namespace {

using testing::make_key_pair;
using testing::sign_file;
using testing::TempDir;
using testing::write_file;

class SignatureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_keys = make_key_pair(m_dir.path(), "release");
    m_other_keys = make_key_pair(m_dir.path(), "other");
    ASSERT_TRUE(std::filesystem::exists(m_keys.public_pem));
    m_file = m_dir.path() / "Setup.AppImage";
    // The content is 300000 + 9 = 300009 bytes, with the readable word at the very end, so a check
    // that read only the start would miss a change there.
    write_file(m_file, std::string(300000, 'x') + "installer");
    write_file(m_dir.path() / "other.bin", "other bytes");
    // A failing openssl command leaves nothing to encode, so sign_file then returns an empty
    // string; the assertion below stops the test before that reaches the cases.
    m_good = sign_file(m_keys, m_file);
    ASSERT_FALSE(m_good.empty());
  }

  std::expected<void, std::string_view> verify(std::string_view signature) const {
    return verify_installer_signature(m_file, signature, m_keys.public_pem);
  }

  TempDir m_dir;
  testing::KeyPair m_keys, m_other_keys;
  std::filesystem::path m_file;
  std::string m_good;
};

TEST_F(SignatureTest, GoodSignatureVerifies) {
  EXPECT_TRUE(verify(m_good).has_value());
  // The signature text is read like a chunk: wrapped lines and padding pass.
  EXPECT_TRUE(verify(m_good.substr(0, 40) + "\n" + m_good.substr(40)).has_value());
}

TEST_F(SignatureTest, BadSignaturesAreRefused) {
  std::string flipped = m_good;
  // An 'A' turns into 'B' and anything else into 'A', so the character is sure to differ and the
  // text stays decodable. Index 5 is well away from the padding, so real signature bits change.
  flipped[5] = flipped[5] == 'A' ? 'B' : 'A';
  struct Case {
    const char* name;
    std::string signature;
    std::string_view error;
  };
  // SIGNATURE_MISSING is for text with nothing left once white space and padding are dropped;
  // other failures are SIGNATURE_INVALID. The cut case keeps 40 characters, which decode to 30
  // bytes instead of the 64 of an Ed25519 signature.
  const Case cases[] = {
      {"by another key", sign_file(m_other_keys, m_file), SIGNATURE_INVALID},
      {"over other bytes", sign_file(m_keys, m_dir.path() / "other.bin"), SIGNATURE_INVALID},
      {"one character changed", flipped, SIGNATURE_INVALID},
      {"cut short", m_good.substr(0, 40), SIGNATURE_INVALID},
      {"empty", "", SIGNATURE_MISSING},
      {"padding only", "==", SIGNATURE_MISSING},
      {"white space only", " \n", SIGNATURE_MISSING},
      {"undecodable", "not*base64!", SIGNATURE_INVALID},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = verify(c.signature);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
  }
}

TEST_F(SignatureTest, FileChangedAfterSigningIsRefused) {
  // Only the last byte differs and the length stays the same, so the content has to be read to its
  // end to notice.
  write_file(m_file, std::string(300000, 'x') + "installeR");
  auto result = verify(m_good);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), SIGNATURE_INVALID);
}

TEST_F(SignatureTest, KeyProblemsAreRefused) {
  write_file(m_dir.path() / "garbage.pem", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
  // This makes a well-formed public key of another algorithm: it parses as PEM, but it is not
  // Ed25519.
  testing::run_capture("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out '" +
                       (m_dir.path() / "ec.key").string() + "' 2>/dev/null && openssl pkey -in '" +
                       (m_dir.path() / "ec.key").string() + "' -pubout -out '" + (m_dir.path() / "ec.pem").string() +
                       "' 2>/dev/null");
  const std::filesystem::path keys[] = {
      m_dir.path() / "missing.pem", m_dir.path() / "garbage.pem", m_dir.path() / "ec.pem",
      m_keys.private_pem,  // a private key file is no public key
      std::filesystem::path(),
  };
  for (const auto& key : keys) {
    SCOPED_TRACE(key.string());
    // The signature is the good one, so a key problem must answer SIGNATURE_INVALID and not
    // SIGNATURE_MISSING.
    auto result = verify_installer_signature(m_file, m_good, key);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), SIGNATURE_INVALID);
  }
}

TEST_F(SignatureTest, MissingFileIsRefused) {
  auto result = verify_installer_signature(m_dir.path() / "gone.exe", m_good, m_keys.public_pem);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), SIGNATURE_INVALID);
}

// Whether this process holds the file open (the check's own descriptor).
bool held_open(const std::filesystem::path& file) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ignored;
    // A descriptor can close between the listing and this read. With the error code the call then
    // gives an empty path, which matches nothing, instead of throwing.
    if (std::filesystem::read_symlink(entry.path(), ignored) == file) return true;
  }
  return false;
}

// The file shrinks while the check reads it: that is a refusal, not a crash. A cut that comes only
// after the whole file was read leaves the check nothing to notice, so a few tries make sure that
// one cut lands in time.
TEST_F(SignatureTest, FileThatShrinksDuringTheCheckIsRefused) {
  // 32 << 20 is 33554432 bytes, enough that reading should outlast the one millisecond the other
  // thread waits.
  const std::string big(32 << 20, 'x');
  write_file(m_file, big);
  const std::string good = sign_file(m_keys, m_file);
  ASSERT_FALSE(good.empty());
  ASSERT_TRUE(verify(good).has_value());

  int refused = 0;
  for (int attempt = 0; attempt < 5 && refused == 0; ++attempt) {
    // The file is written whole again because an earlier cut may have left 4096 bytes; a file
    // already short would be refused without any race.
    write_file(m_file, big);
    std::atomic<bool> done = false;
    std::thread shrink([&] {
      // The loop watches done as well, or it would spin forever, and join with it, when the check
      // ends before its descriptor was seen.
      while (!done && !held_open(m_file)) {
      }
      if (done) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ::truncate(m_file.c_str(), 4096);
    });
    auto result = verify(good);
    done = true;
    shrink.join();
    // A success is no failure here, as the cut may have come too late; the loop then tries again
    // and stops at the first refusal.
    if (!result) {
      EXPECT_EQ(result.error(), SIGNATURE_INVALID);
      ++refused;
    }
  }
  EXPECT_EQ(refused, 1) << "no cut landed while the file was read";
}

// The release tool and the shell agree on keys and on the signature's form.
TEST(SignReleaseTool, SignatureVerifiesInTheShell) {
  TempDir dir;
  const std::string tool = std::string(QN_SOURCE_DIR) + "/tools/sign-release";
  testing::run_capture("'" + tool + "' keygen '" + dir.path().string() + "' >/dev/null");
  std::filesystem::path file = dir.path() / "Lumvo.AppImage";
  write_file(file, "installer bytes");
  // The two key names differ in one character: "update-signing.key.pem" is the private key that
  // signs, "update-signing-key.pem" the public one used to verify.
  std::string signature =
      testing::run_capture("'" + tool + "' sign '" + (dir.path() / "update-signing.key.pem").string() + "' '" +
                           file.string() + "'");
  EXPECT_TRUE(verify_installer_signature(file, signature, dir.path() / "update-signing-key.pem").has_value());
  write_file(file, "installer bytes!");
  EXPECT_FALSE(verify_installer_signature(file, signature, dir.path() / "update-signing-key.pem").has_value());
}

TEST(SigningKeyPath, BesideTheExecutable) {
  // Only the last three parts of the path are compared, since what precedes "share" depends on
  // where the test program lies.
  std::filesystem::path key = update_signing_key_path();
  EXPECT_EQ(key.filename(), "update-signing-key.pem");
  EXPECT_EQ(key.parent_path().filename(), "lumvo-quillnest");
  EXPECT_EQ(key.parent_path().parent_path().filename(), "share");
}

}  // namespace
}  // namespace quillnest
