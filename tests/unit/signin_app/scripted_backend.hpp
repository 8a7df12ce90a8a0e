// A backend whose every library call answers from a script and is written down in order.
// It stands in for the device lock, the Secret Service and the platform so that each failure
// point of an operation (a 401 after the vault write, a store that fails after a good refresh)
// can be reached on purpose and the order of the calls checked; the real library against a
// real keyring and the platform stand-in is exercised end to end.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "signin/signin_backend.hpp"

namespace quillnest::signin::testing {

namespace ss = shared_signin;

struct Script {
  std::int64_t marker = 1234;
  std::optional<ss::LockError> lock_error;
  std::expected<std::optional<ss::SharedRecord>, std::string> loaded = std::optional<ss::SharedRecord>{};
  bool store_fails = false;
  bool delete_fails = false;
  std::expected<ss::RefreshGrant, ss::NetErrorKind> refreshed = ss::RefreshGrant{};
  std::expected<std::string, ss::NetErrorKind> minted = std::string();
  std::expected<ss::SessionGrant, ss::NetErrorKind> exchanged = ss::SessionGrant{};
};

class ScriptedBackend final : public SigninBackend {
 public:
  explicit ScriptedBackend(Script script) : m_script(std::move(script)) {}

  std::vector<std::string> calls;
  std::string refresh_arg, logout_arg, mint_arg, exchange_arg, stored_json;

  std::int64_t read_signed_out_at() override {
    calls.push_back("marker");
    return m_script.marker;
  }
  void write_signed_out_marker() override { calls.push_back("write-marker"); }
  std::expected<std::unique_ptr<HeldLock>, ss::LockError> acquire_lock() override {
    calls.push_back("lock");
    if (m_script.lock_error) return std::unexpected(*m_script.lock_error);
    return std::make_unique<Held>(calls);
  }
  std::expected<std::optional<ss::SharedRecord>, std::string> load_record() override {
    calls.push_back("load");
    return m_script.loaded;
  }
  std::expected<void, std::string> store_record(const std::string& json_text) override {
    calls.push_back("store");
    stored_json = json_text;
    if (m_script.store_fails) return std::unexpected(std::string("store refused"));
    return {};
  }
  std::expected<void, std::string> delete_record() override {
    calls.push_back("delete");
    if (m_script.delete_fails) return std::unexpected(std::string("delete refused"));
    return {};
  }
  std::expected<ss::RefreshGrant, ss::NetErrorKind> refresh(const std::string& refresh_token) override {
    calls.push_back("refresh");
    refresh_arg = refresh_token;
    return m_script.refreshed;
  }
  void logout_everywhere(const std::string& refresh_token) override {
    calls.push_back("logout");
    logout_arg = refresh_token;
  }
  std::expected<std::string, ss::NetErrorKind> mint_ticket(const std::string& access_token) override {
    calls.push_back("mint");
    mint_arg = access_token;
    return m_script.minted;
  }
  std::expected<ss::SessionGrant, ss::NetErrorKind> exchange_ticket(const std::string& ticket) override {
    calls.push_back("exchange");
    exchange_arg = ticket;
    return m_script.exchanged;
  }

 private:
  class Held final : public HeldLock {
   public:
    explicit Held(std::vector<std::string>& calls) : m_calls(calls) {}
    ~Held() override { m_calls.push_back("unlock"); }

   private:
    std::vector<std::string>& m_calls;
  };
  Script m_script;
};

}  // namespace quillnest::signin::testing
