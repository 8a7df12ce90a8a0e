#include "main/signature.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "main/chunk_decoder.hpp"
#include "main/process.hpp"
#include "main/unique_fd.hpp"

namespace quillnest {
namespace {

struct PkeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};
struct FileClose {
  void operator()(std::FILE* f) const { std::fclose(f); }
};

constexpr std::size_t READ_STEP = 1 << 20;

// The whole file as it now lies, read through fd from its start. A file that changes size while
// it is read is refused rather than checked in part (a mapping would die of SIGBUS instead).
std::optional<std::vector<std::uint8_t>> read_whole(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return std::nullopt;
  const auto size = static_cast<std::size_t>(info.st_size);
  std::vector<std::uint8_t> bytes(size);
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = ::pread(fd, bytes.data() + done, std::min(READ_STEP, size - done), static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;  // a read error, or the file got shorter
    done += static_cast<std::size_t>(n);
  }
  std::uint8_t more = 0;
  if (::pread(fd, &more, 1, static_cast<off_t>(size)) != 0) return std::nullopt;  // or longer
  return bytes;
}

std::unique_ptr<EVP_PKEY, PkeyFree> load_ed25519_key(const std::filesystem::path& key_path) {
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(key_path.c_str(), "rbe"));
  if (!file) return nullptr;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_PUBKEY(file.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

bool verify_over(EVP_PKEY* key, const std::vector<std::uint8_t>& signature, const std::uint8_t* data,
                 std::size_t size) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key) != 1) return false;
  return EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data, size) == 1;
}

}  // namespace

std::filesystem::path update_signing_key_path() {
  std::expected<std::filesystem::path, std::string> exe = own_executable_path();
  if (!exe) return {};
  return exe->parent_path() / ".." / "share" / "lumvo-quillnest" / "update-signing-key.pem";
}

std::expected<void, std::string_view> verify_installer_signature(int file_fd, std::string_view signature_base64,
                                                                 const std::filesystem::path& key_path) {
  std::optional<std::vector<std::uint8_t>> signature = decode_chunk(signature_base64);
  if (signature && signature->empty()) return std::unexpected(SIGNATURE_MISSING);
  if (!signature) return std::unexpected(SIGNATURE_INVALID);
  std::unique_ptr<EVP_PKEY, PkeyFree> key = key_path.empty() ? nullptr : load_ed25519_key(key_path);
  if (!key) return std::unexpected(SIGNATURE_INVALID);

  // Ed25519 signs the whole message in one pass, so the whole file is handed over at once.
  std::optional<std::vector<std::uint8_t>> content = read_whole(file_fd);
  if (!content || !verify_over(key.get(), *signature, content->data(), content->size())) {
    return std::unexpected(SIGNATURE_INVALID);
  }
  return {};
}

std::expected<void, std::string_view> verify_installer_signature(const std::filesystem::path& file,
                                                                 std::string_view signature_base64,
                                                                 const std::filesystem::path& key_path) {
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(SIGNATURE_INVALID);
  return verify_installer_signature(fd.get(), signature_base64, key_path);
}

}  // namespace quillnest
