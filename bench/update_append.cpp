// The shell's own decode-and-append cost, without the page-to-native transport: the update
// commands' own code (update_begin, then update_chunk per piece) run natively on one base64 piece
// handed over COUNT times, as the bench page hands over its 1 MiB pieces.
//
//   update_append PIECE_FILE COUNT DIR [REPEATS]
//
// Each run starts a fresh download in DIR/lumvo-update, checks the file's size afterwards and
// removes it. Prints one line per run, "seconds S", then "max_rss_kib K" of this program (VmHWM:
// getrusage would report the parent's peak too, which survives the exec).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "main/chunk_decoder.hpp"
#include "main/update_download.hpp"
#include "main/update_slot.hpp"

namespace {

long peak_rss_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "update_append: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc > 5) return fail("usage: update_append PIECE_FILE COUNT DIR [REPEATS]");
  std::ifstream in(argv[1], std::ios::binary);
  const std::string piece((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const long count = std::strtol(argv[2], nullptr, 10);
  const std::filesystem::path dir = argv[3];
  const long repeats = argc == 5 ? std::strtol(argv[4], nullptr, 10) : 1;
  const auto decoded = quillnest::decode_chunk(piece);
  if (piece.empty() || !decoded || count <= 0 || repeats <= 0) return fail("bad piece file or count");
  const std::uint64_t expected = decoded->size() * static_cast<std::uint64_t>(count);

  for (long run = 0; run < repeats; ++run) {
    quillnest::UpdateSlot slot;
    const auto started = std::chrono::steady_clock::now();
    auto path = quillnest::update_begin(slot, "lumvo-bench-update.AppImage", expected, dir);
    if (!path) return fail("begin: " + path.error());
    for (long i = 0; i < count; ++i) {
      auto progress = quillnest::update_chunk(slot, piece);
      if (!progress) return fail("chunk: " + progress.error());
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    std::error_code error;
    if (std::filesystem::file_size(*path, error) != expected) return fail("the file has the wrong size");
    std::filesystem::remove(*path, error);
    std::printf("seconds %.6f\n", took.count());
  }
  std::printf("max_rss_kib %ld\n", peak_rss_kib());
  return 0;
}
