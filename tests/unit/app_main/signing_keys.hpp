// Ed25519 keys and signatures made with the openssl command line, as the release tool does.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace quillnest::testing {

inline std::string run_capture(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  if (!pipe) return out;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe.get())) out.append(buf, n);
  return out;
}

struct KeyPair {
  std::filesystem::path private_pem;
  std::filesystem::path public_pem;
};

inline KeyPair make_key_pair(const std::filesystem::path& dir, const std::string& name) {
  KeyPair keys{dir / (name + ".key.pem"), dir / (name + ".pub.pem")};
  run_capture("openssl genpkey -algorithm ed25519 -out '" + keys.private_pem.string() + "' 2>/dev/null");
  run_capture("openssl pkey -in '" + keys.private_pem.string() + "' -pubout -out '" + keys.public_pem.string() +
              "' 2>/dev/null");
  return keys;
}

// Base64 of the detached signature over the file.
inline std::string sign_file(const KeyPair& keys, const std::filesystem::path& file) {
  return run_capture("openssl pkeyutl -sign -rawin -inkey '" + keys.private_pem.string() + "' -in '" +
                     file.string() + "' | base64 -w0");
}

}  // namespace quillnest::testing
