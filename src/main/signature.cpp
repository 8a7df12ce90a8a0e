#include "main/signature.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/evp.h>
#include <openssl/pem.h>

#include "main/chunk_decoder.hpp"
#include "main/process.hpp"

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

class Fd {
 public:
  explicit Fd(int fd) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }

 private:
  int m_fd;
};

class Mapping {
 public:
  Mapping(void* data, std::size_t size) : m_data(data), m_size(size) {}
  ~Mapping() {
    if (m_data != MAP_FAILED) munmap(m_data, m_size);
  }
  Mapping(const Mapping&) = delete;
  Mapping& operator=(const Mapping&) = delete;
  bool ok() const { return m_data != MAP_FAILED; }
  const unsigned char* data() const { return static_cast<const unsigned char*>(m_data); }

 private:
  void* m_data;
  std::size_t m_size;
};

std::unique_ptr<EVP_PKEY, PkeyFree> load_ed25519_key(const std::filesystem::path& key_path) {
  std::unique_ptr<std::FILE, FileClose> file(std::fopen(key_path.c_str(), "rbe"));
  if (!file) return nullptr;
  std::unique_ptr<EVP_PKEY, PkeyFree> key(PEM_read_PUBKEY(file.get(), nullptr, nullptr, nullptr));
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) return nullptr;
  return key;
}

bool verify_over(EVP_PKEY* key, const std::vector<std::uint8_t>& signature, const unsigned char* data,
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

std::expected<void, std::string_view> verify_installer_signature(const std::filesystem::path& file,
                                                                 std::string_view signature_base64,
                                                                 const std::filesystem::path& key_path) {
  std::optional<std::vector<std::uint8_t>> signature = decode_chunk(signature_base64);
  if (signature && signature->empty()) return std::unexpected(SIGNATURE_MISSING);
  if (!signature) return std::unexpected(SIGNATURE_INVALID);
  std::unique_ptr<EVP_PKEY, PkeyFree> key = key_path.empty() ? nullptr : load_ed25519_key(key_path);
  if (!key) return std::unexpected(SIGNATURE_INVALID);

  Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0 || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::unexpected(SIGNATURE_INVALID);
  auto size = static_cast<std::size_t>(info.st_size);
  if (size == 0) return std::unexpected(SIGNATURE_INVALID);
  // Ed25519 signs the whole message, so the whole file is handed over at once.
  Mapping map(mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd.get(), 0), size);
  if (!map.ok() || !verify_over(key.get(), *signature, map.data(), size)) return std::unexpected(SIGNATURE_INVALID);
  return {};
}

}  // namespace quillnest
