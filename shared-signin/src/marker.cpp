#include "shared_signin/marker.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <optional>
#include <string>
#include <system_error>

#include "text.hpp"
#include "write_all.hpp"

namespace shared_signin {

namespace {

constexpr const char* MARKER_NAME = "signed-out-at";

// The file's bytes, or nullopt on any error (a directory in its place included).
std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string content;
  char buffer[4096];
  while (true) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ::close(fd);
      if (got < 0) return std::nullopt;
      return content;
    }
    content.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::int64_t parse_signed_out_at(std::string_view content) {
  if (!text::is_utf8(content)) return 0;
  return text::parse_i64(text::trim_whitespace(content)).value_or(0);
}

std::int64_t read_signed_out_at(const std::filesystem::path& dir) {
  const auto content = read_whole_file(dir / MARKER_NAME);
  return content ? parse_signed_out_at(*content) : 0;
}

std::int64_t now_millis() {
  timespec now{};
  if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec < 0) return 0;
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

void write_signed_out_marker(const std::filesystem::path& dir) {
  std::error_code ignored;
  std::filesystem::create_directories(dir, ignored);
  const std::int64_t previous = read_signed_out_at(dir);
  // At the maximum the marker keeps its value rather than wrap around to the most negative stamp.
  const std::int64_t next = previous == INT64_MAX ? previous : previous + 1;
  const std::int64_t value = std::max(now_millis(), next);
  const int fd = ::open((dir / MARKER_NAME).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return;
  detail::write_all(fd, std::to_string(value) + "\n");
  ::close(fd);
}

}  // namespace shared_signin
