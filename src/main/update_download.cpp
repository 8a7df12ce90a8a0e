#include "main/update_download.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main/chunk_decoder.hpp"
#include "main/process.hpp"
#include "main/signature.hpp"
#include "main/update_rules.hpp"

namespace quillnest {
namespace {

constexpr std::string_view POISONED = "state poisoned";
constexpr std::string_view NO_DOWNLOAD = "no download in progress";

std::string errno_text() { return os_error_text(errno); }

// The folder sits in a shared temporary directory: it must be a real directory of ours that
// others cannot write, or a stranger could swap the file or point it at one of our files.
std::expected<void, std::string> check_private_folder(const std::filesystem::path& dir) {
  struct stat info {};
  if (lstat(dir.c_str(), &info) != 0) return std::unexpected(errno_text());
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid() || (info.st_mode & S_IWOTH) != 0) {
    return std::unexpected(os_error_text(EACCES));
  }
  return {};
}

std::expected<void, std::string> append_all(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text());
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string error = errno_text();
      ::close(fd);
      return std::unexpected(error);
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0 && errno != EINTR) return std::unexpected(errno_text());
  return {};
}

}  // namespace

std::filesystem::path temp_directory() {
  const char* dir = std::getenv("TMPDIR");
  return (dir && *dir) ? std::filesystem::path(dir) : std::filesystem::path("/tmp");
}

std::expected<std::filesystem::path, std::string> update_begin(UpdateSlot& slot, std::string_view filename,
                                                               std::uint64_t total,
                                                               const std::filesystem::path& temp_dir) {
  std::string name = clean_installer_name(filename);
  if (std::optional<std::string_view> error = installer_name_error(name)) return std::unexpected(std::string(*error));

  std::filesystem::path dir = temp_dir / "lumvo-update";
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::unexpected(ec.message());
  if (auto folder = check_private_folder(dir); !folder) return std::unexpected(folder.error());

  std::filesystem::path file = dir / name;
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return std::unexpected(errno_text());
  ::close(fd);

  auto restarted = slot.with_lock([&](UpdateDownload& download) {
    download.path = file;
    download.total = total;
    download.received = 0;
  });
  if (!restarted) return std::unexpected(std::string(POISONED));
  return file;
}

std::expected<ChunkProgress, std::string> update_chunk(UpdateSlot& slot, std::string_view data) {
  auto bytes = decode_chunk(data);
  if (!bytes) return std::unexpected(std::string("bad base64"));
  auto appended = slot.with_lock([&](UpdateDownload& download) -> std::expected<ChunkProgress, std::string> {
    if (!download.path) return std::unexpected(std::string(NO_DOWNLOAD));
    if (auto written = append_all(*download.path, *bytes); !written) return std::unexpected(written.error());
    download.received += bytes->size();
    return ChunkProgress{download.received, download.total};
  });
  if (!appended) return std::unexpected(std::string(POISONED));
  return *appended;
}

std::expected<std::filesystem::path, std::string> update_check_install(UpdateSlot& slot,
                                                                       std::string_view signature,
                                                                       const std::filesystem::path& key_path) {
  auto copied = slot.with_lock([](UpdateDownload& download) { return download; });
  if (!copied) return std::unexpected(std::string(POISONED));
  if (!copied->path) return std::unexpected(std::string(NO_DOWNLOAD));
  const std::filesystem::path& path = *copied->path;

  std::optional<std::uint64_t> size;
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) size = static_cast<std::uint64_t>(info.st_size);
  if (auto error = install_size_error(size, copied->total, copied->received)) return std::unexpected(std::string(*error));

  if (auto verified = verify_installer_signature(path, signature, key_path); !verified) {
    return std::unexpected(std::string(verified.error()));
  }
  return path;
}

std::expected<void, std::string> start_installer(const std::filesystem::path& path) {
  InstallerLaunch launch = installer_launch(path.string());
  if (launch.make_executable) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) ::chmod(path.c_str(), 0755);
  }
  auto started = spawn_detached(launch.argv, ChildOutput::Null);
  if (!started) return std::unexpected("Failed to start installer: " + started.error());
  return {};
}

}  // namespace quillnest
