// The shared-library calls the sign-in operations are written over, so that the operations'
// order and outcomes can be driven from a table; LibraryBackend is the one used in the program.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "shared_signin/dir.hpp"
#include "shared_signin/net.hpp"
#include "shared_signin/record.hpp"

namespace quillnest::signin {

// A held device lock; dropping it releases the lock.
class HeldLock {
 public:
  virtual ~HeldLock() = default;
};

class SigninBackend {
 public:
  virtual ~SigninBackend() = default;
  virtual std::int64_t read_signed_out_at() = 0;
  virtual void write_signed_out_marker() = 0;
  virtual std::expected<std::unique_ptr<HeldLock>, shared_signin::LockError> acquire_lock() = 0;
  virtual std::expected<std::optional<shared_signin::SharedRecord>, std::string> load_record() = 0;
  virtual std::expected<void, std::string> store_record(const std::string& json_text) = 0;
  virtual std::expected<void, std::string> delete_record() = 0;
  virtual std::expected<shared_signin::RefreshGrant, shared_signin::NetErrorKind> refresh(
      const std::string& refresh_token) = 0;
  virtual void logout_everywhere(const std::string& refresh_token) = 0;
  virtual std::expected<std::string, shared_signin::NetErrorKind> mint_ticket(const std::string& access_token) = 0;
  virtual std::expected<shared_signin::SessionGrant, shared_signin::NetErrorKind> exchange_ticket(
      const std::string& ticket) = 0;
};

struct SigninContext;

// The shared library, bound to one context (which must outlive it).
class LibraryBackend final : public SigninBackend {
 public:
  explicit LibraryBackend(const SigninContext& context) : m_context(context) {}
  std::int64_t read_signed_out_at() override;
  void write_signed_out_marker() override;
  std::expected<std::unique_ptr<HeldLock>, shared_signin::LockError> acquire_lock() override;
  std::expected<std::optional<shared_signin::SharedRecord>, std::string> load_record() override;
  std::expected<void, std::string> store_record(const std::string& json_text) override;
  std::expected<void, std::string> delete_record() override;
  std::expected<shared_signin::RefreshGrant, shared_signin::NetErrorKind> refresh(
      const std::string& refresh_token) override;
  void logout_everywhere(const std::string& refresh_token) override;
  std::expected<std::string, shared_signin::NetErrorKind> mint_ticket(const std::string& access_token) override;
  std::expected<shared_signin::SessionGrant, shared_signin::NetErrorKind> exchange_ticket(
      const std::string& ticket) override;

 private:
  const SigninContext& m_context;
};

}  // namespace quillnest::signin
