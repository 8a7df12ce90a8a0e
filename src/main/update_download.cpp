#include "main/update_download.hpp"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "main/chunk_decoder.hpp"
#include "main/process.hpp"
#include "main/signature.hpp"
#include "main/unique_fd.hpp"
#include "main/update_rules.hpp"

namespace quillnest {
namespace {

constexpr std::string_view POISONED = "state poisoned";
constexpr std::string_view NO_DOWNLOAD = "no download in progress";

std::string errno_text() { return os_error_text(errno); }

bool open_to_others(const struct stat& info) { return (info.st_mode & (S_IRWXG | S_IRWXO)) != 0; }

// Sets the folder's mode through its descriptor. The descriptor is a path-only one (a folder the
// umask left without our own read bit could not be opened otherwise), which fchmod does not take.
int set_folder_mode(const UniqueFd& fd, mode_t mode) {
  return ::chmod(("/proc/self/fd/" + std::to_string(fd.get())).c_str(), mode);
}

// The folder sits in a shared temporary directory: it must be a real directory of ours, closed to
// everyone else, or a stranger could swap the file or point its name at one of our files. It is
// checked on the descriptor that all later work goes through, so it cannot be swapped under us.
std::expected<std::shared_ptr<const UniqueFd>, std::string> open_private_folder(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir.parent_path(), ec);
  if (ec) return std::unexpected(ec.message());
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text());
  UniqueFd fd(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return std::unexpected(errno_text());
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(errno_text());
  if (!S_ISDIR(info.st_mode)) return std::unexpected(os_error_text(ENOTDIR));
  if (info.st_uid != ::geteuid()) return std::unexpected(os_error_text(EACCES));
  // Exactly 0700: the umask may have left it open to others, or taken our own bits.
  if ((info.st_mode & 07777) != 0700 && set_folder_mode(fd, 0700) != 0) return std::unexpected(errno_text());
  return std::make_shared<const UniqueFd>(std::move(fd));
}

// An empty download file in the folder, made anew: whatever had the name may not be ours (a link
// to one of our files planted while the folder was open, say), and a running installer cannot be
// truncated in place.
std::expected<void, std::string> create_download_file(const UniqueFd& folder, const std::string& name) {
  if (::unlinkat(folder.get(), name.c_str(), 0) != 0 && errno != ENOENT) return std::unexpected(errno_text());
  UniqueFd file(::openat(folder.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!file.valid()) return std::unexpected(errno_text());
  return {};
}

std::expected<void, std::string> append_all(const UniqueFd& folder, const std::filesystem::path& name,
                                            const std::vector<std::uint8_t>& bytes) {
  int fd = ::openat(folder.get(), name.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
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

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The program is started by its path, so that path must still lead to the folder we hold, still
// closed to others, and to the very file that was checked.
std::expected<void, std::string> still_in_place(const CheckedInstaller& installer) {
  struct stat held {}, at_path {}, checked {}, named {};
  if (::fstat(installer.folder->get(), &held) != 0 || ::fstat(installer.file.get(), &checked) != 0) {
    return std::unexpected(errno_text());
  }
  if (::lstat(installer.path.parent_path().c_str(), &at_path) != 0) return std::unexpected(errno_text());
  if (::fstatat(installer.folder->get(), installer.path.filename().c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::unexpected(errno_text());
  }
  if (!same_file(held, at_path) || held.st_uid != ::geteuid() || open_to_others(held) || !same_file(checked, named)) {
    return std::unexpected(os_error_text(EACCES));
  }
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
  auto folder = open_private_folder(dir);
  if (!folder) return std::unexpected(folder.error());
  if (auto created = create_download_file(**folder, name); !created) return std::unexpected(created.error());

  std::filesystem::path file = dir / name;
  auto restarted = slot.with_lock([&](UpdateDownload& download) {
    download.path = file;
    download.folder = *folder;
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
    auto written = append_all(*download.folder, download.path->filename(), *bytes);
    if (!written) return std::unexpected(written.error());
    download.received += bytes->size();
    return ChunkProgress{download.received, download.total};
  });
  if (!appended) return std::unexpected(std::string(POISONED));
  return *appended;
}

std::expected<CheckedInstaller, std::string> update_check_install(UpdateSlot& slot, std::string_view signature,
                                                                  const std::filesystem::path& key_path) {
  auto copied = slot.with_lock([](UpdateDownload& download) { return download; });
  if (!copied) return std::unexpected(std::string(POISONED));
  if (!copied->path) return std::unexpected(std::string(NO_DOWNLOAD));
  const std::filesystem::path& path = *copied->path;

  // Opened once in the held folder: the sizes and the signature are read from the same file.
  const int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  UniqueFd file(::openat(copied->folder->get(), path.filename().c_str(), flags));
  std::optional<std::uint64_t> size;
  struct stat info {};
  if (file.valid() && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode)) {
    size = static_cast<std::uint64_t>(info.st_size);
  }
  if (auto error = install_size_error(size, copied->total, copied->received)) return std::unexpected(std::string(*error));

  if (auto verified = verify_installer_signature(file.get(), signature, key_path); !verified) {
    return std::unexpected(std::string(verified.error()));
  }
  return CheckedInstaller{path, copied->folder, std::move(file)};
}

std::expected<void, std::string> start_installer(const CheckedInstaller& installer) {
  if (auto in_place = still_in_place(installer); !in_place) {
    return std::unexpected("Failed to start installer: " + in_place.error());
  }
  InstallerLaunch launch = installer_launch(installer.path.string());
  if (launch.make_executable) ::fchmod(installer.file.get(), 0755);  // a failure shows when it is run
  auto started = spawn_detached(launch.argv, ChildOutput::Null);
  if (!started) return std::unexpected("Failed to start installer: " + started.error());
  return {};
}

}  // namespace quillnest
