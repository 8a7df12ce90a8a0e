// The per-process invoke key and its place in the page-API script.
#include <sys/random.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "channel.hpp"

namespace ws {

namespace {

// Fills all of out or reports failure. getrandom may return fewer bytes than asked for, so the
// loop goes on from done until size is reached.
bool fill_random(unsigned char* out, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t got = getrandom(out + done, size - done, 0);
    if (got < 0) {
      // A signal can interrupt the call before it has delivered anything; that is retried, while
      // another error leads to the device file.
      if (errno == EINTR) continue;
      break;
    }
    done += static_cast<std::size_t>(got);
  }
  if (done == size) return true;
  std::FILE* urandom = std::fopen("/dev/urandom", "rb");
  if (!urandom) return false;
  // The fallback starts again at out and overwrites what getrandom delivered; a short read counts
  // as failure.
  const bool ok = std::fread(out, 1, size, urandom) == size;
  std::fclose(urandom);
  return ok;
}

}  // namespace

std::string make_invoke_key() {
  unsigned char bytes[16];
  if (!fill_random(bytes, sizeof bytes)) {
    // Without a secret key any page script could call every command: refuse to run.
    std::fputs("window-shell: no random source for the invoke key\n", stderr);
    std::abort();
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  // Each byte gives two lowercase digits, high half first, so 0x0a becomes "0a" and the key has 32
  // characters.
  for (unsigned char b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 0xf];
  }
  return key;
}

std::string substitute_invoke_key(std::string_view script, std::string_view key) {
  std::string out;
  out.reserve(script.size());
  for (;;) {
    auto at = script.find(kInvokeKeyPlaceholder);
    out.append(script.substr(0, at));
    if (at == std::string_view::npos) break;
    out.append(key);
    // Only the text after the placeholder is searched again, so an inserted key is never scanned
    // itself.
    script.remove_prefix(at + kInvokeKeyPlaceholder.size());
  }
  return out;
}

bool key_equals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered over the whole length instead of stopping at the first, so the time
  // taken does not tell how many leading characters match.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace ws
