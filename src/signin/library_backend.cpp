/*
 * Forwards each backend call to the shared library with the part of the context it needs: the
 * directory for marker and lock, the vault ids for the record, the client for network calls.
 * Results and errors pass through unchanged, so decisions about them stay with the operations.
 * Only acquire_lock asks for the device lock here; a caller has to keep the returned object alive
 * across the calls that belong together.
 */
#include "signin/signin_backend.hpp"
#include "signin/signin_context.hpp"

#include "shared_signin/vault.hpp"

namespace quillnest::signin {

namespace ss = shared_signin;

namespace {

// Keeps the library's lock as a member, so destroying it through a HeldLock pointer also destroys
// the lock.
class HeldDeviceLock final : public HeldLock {
 public:
  explicit HeldDeviceLock(ss::DeviceLock lock) : m_lock(std::move(lock)) {}

 private:
  ss::DeviceLock m_lock;
};

}  // namespace

std::int64_t LibraryBackend::read_signed_out_at() { return ss::read_signed_out_at(m_context.dir); }

void LibraryBackend::write_signed_out_marker() { ss::write_signed_out_marker(m_context.dir); }

std::expected<std::unique_ptr<HeldLock>, ss::LockError> LibraryBackend::acquire_lock() {
  auto lock = ss::acquire_device_lock(m_context.dir, m_context.lock_timeout);
  // The lock is moved to the heap because it has to outlast this call and change hands as a
  // HeldLock.
  if (lock) return std::make_unique<HeldDeviceLock>(std::move(*lock));
  return std::unexpected(lock.error());
}

std::expected<std::optional<ss::SharedRecord>, std::string> LibraryBackend::load_record() {
  return ss::load_shared_record(m_context.vault);
}

std::expected<void, std::string> LibraryBackend::store_record(const std::string& json_text) {
  return ss::vault_store(m_context.vault, json_text);
}

std::expected<void, std::string> LibraryBackend::delete_record() { return ss::vault_delete(m_context.vault); }

std::expected<ss::RefreshGrant, ss::NetErrorKind> LibraryBackend::refresh(const std::string& refresh_token) {
  return ss::refresh_session(m_context.client, refresh_token);
}

void LibraryBackend::logout_everywhere(const std::string& refresh_token) {
  ss::logout_everywhere(m_context.client, refresh_token);
}

std::expected<std::string, ss::NetErrorKind> LibraryBackend::mint_ticket(const std::string& access_token) {
  return ss::mint_ticket(m_context.client, access_token);
}

std::expected<ss::SessionGrant, ss::NetErrorKind> LibraryBackend::exchange_ticket(const std::string& ticket) {
  return ss::exchange_ticket(m_context.client, ticket);
}

}  // namespace quillnest::signin
