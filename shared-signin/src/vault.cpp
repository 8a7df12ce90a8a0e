/*
 * Keeps one sign-in secret in the desktop's Secret Service through libsecret. Load, store and
 * delete follow the same path: open a VaultCall, search for the entry, refuse if a found item is
 * locked, then work on the items. The VaultCall's single deadline is handed to each blocking
 * libsecret call along the way. Failures come back as text in the unexpected value, while a
 * missing entry is not an error: load returns an empty optional, store creates the item and delete
 * succeeds.
 */
#include "shared_signin/vault.hpp"

#include <libsecret/secret.h>

#include <memory>
#include <string_view>

#include "secret_call.hpp"
#include "text.hpp"

namespace shared_signin {

namespace {

using detail::CallDeadline;

constexpr const char* TARGET = "default";
// The value the maker's other apps' credential store writes: with equal attribute sets their
// replacing store finds this item instead of adding a second one that their lookup calls ambiguous.
constexpr const char* APPLICATION = "rust-keyring";
constexpr const char* LABEL = "Lumvo desktop sign-in";

// Owns a search result: drops the reference on each item and frees the list nodes. GLib represents
// an empty list as a null pointer, so a null ItemList means that nothing matched.
struct ItemListFree {
  void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

// Matches items by the three lookup attributes alone, whoever created them (no "xdg:schema" match).
const SecretSchema* entry_schema() {
  // Built once and kept for the life of the program, so the returned pointer stays valid. The
  // value initialization leaves the unused attribute slots with null names, which ends the
  // attribute list for libsecret.
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "io.lumvo.desktop.signin";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    const char* names[] = {"service", "username", "target", "application"};
    for (int i = 0; i < 4; ++i) s.attributes[i] = {names[i], SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// The table has no destroy functions and only borrows its strings, so ids must outlive it; the
// caller releases the table itself. Lookups pass false to find the entry whatever its
// "application" value is, and create_item passes true to write all four attributes.
GHashTable* new_attributes(const VaultIds& ids, bool with_application) {
  GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(attributes, const_cast<char*>("service"), const_cast<char*>(ids.service.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("username"), const_cast<char*>(ids.account.c_str()));
  g_hash_table_insert(attributes, const_cast<char*>("target"), const_cast<char*>(TARGET));
  if (with_application) {
    g_hash_table_insert(attributes, const_cast<char*>("application"), const_cast<char*>(APPLICATION));
  }
  return attributes;
}

// One operation's connection: the bus check, the deadline and the service with an open session.
class VaultCall {
 public:
  // Must succeed before find_items or service() is used, because m_service stays null until then.
  std::expected<void, std::string> open() {
    if (auto missing = detail::missing_session_bus()) return std::unexpected(*missing);
    g_autoptr(GError) error = nullptr;
    m_service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, m_deadline.cancellable(), &error);
    if (m_service == nullptr) return std::unexpected(m_deadline.error_text(error));
    return {};
  }
  // After a failed open() there is no reference to drop, and g_object_unref does not accept null.
  ~VaultCall() {
    if (m_service != nullptr) g_object_unref(m_service);
  }
  // Every item of the entry, locked or not; secrets of unlocked ones loaded. Never unlocks (no prompt).
  std::expected<ItemList, std::string> find_items(const VaultIds& ids) {
    g_autoptr(GHashTable) attributes = new_attributes(ids, false);
    g_autoptr(GError) error = nullptr;
    // Without SECRET_SEARCH_ALL the search would return just one match, and store and delete would
    // miss further copies.
    const auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS);
    GList* items = secret_service_search_sync(m_service, entry_schema(), attributes, flags, m_deadline.cancellable(), &error);
    // The error decides, not the pointer: a null list is also the normal result when nothing
    // matches.
    if (error != nullptr) return std::unexpected(m_deadline.error_text(error));
    return ItemList(items);
  }
  SecretService* service() const { return m_service; }
  const CallDeadline& deadline() const { return m_deadline; }

 private:
  // Lives as long as the VaultCall, so the steps of one operation share a deadline instead of each
  // starting a new one.
  CallDeadline m_deadline;
  SecretService* m_service = nullptr;
};

// One locked item refuses the whole operation. Store and delete call this before their first
// change, so with two copies, one of them locked, neither is touched. An empty list passes.
std::expected<void, std::string> refuse_locked(const ItemList& items) {
  for (GList* node = items.get(); node != nullptr; node = node->next) {
    if (secret_item_get_locked(SECRET_ITEM(node->data))) {
      return std::unexpected(std::string("the keyring that holds the sign-in is locked"));
    }
  }
  return {};
}

// An outer error means that the read failed; an empty inner optional means that the item has no
// secret even after loading.
std::expected<std::optional<std::string>, std::string> read_secret(VaultCall& call, SecretItem* item) {
  g_autoptr(SecretValue) value = secret_item_get_secret(item);
  // The search may have returned the item without its secret, so it is loaded explicitly and asked
  // for once more.
  if (value == nullptr) {
    g_autoptr(GError) error = nullptr;
    if (!secret_item_load_secret_sync(item, call.deadline().cancellable(), &error)) {
      return std::unexpected(call.deadline().error_text(error));
    }
    value = secret_item_get_secret(item);
    if (value == nullptr) return std::optional<std::string>{};
  }
  gsize length = 0;
  const gchar* bytes = secret_value_get(value, &length);
  // The bytes belong to value and are copied before it is released. The explicit length keeps
  // embedded NUL bytes, and null bytes give an empty string, since std::string cannot be built
  // from null.
  std::string secret(bytes != nullptr ? bytes : "", bytes != nullptr ? length : 0);
  if (!text::is_utf8(secret)) return std::unexpected(std::string("the stored secret is not UTF-8 text"));
  return std::optional<std::string>(std::move(secret));
}

std::expected<void, std::string> create_item(VaultCall& call, const VaultIds& ids, SecretValue* value) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(SecretCollection) collection = secret_collection_for_alias_sync(
      call.service(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, call.deadline().cancellable(), &error);
  if (error != nullptr) return std::unexpected(call.deadline().error_text(error));
  // The lookup can come back null without an error when no collection has the default alias, so
  // this needs its own message.
  if (collection == nullptr) return std::unexpected(std::string("the Secret Service has no default keyring"));
  // Nothing here asks the user to unlock a keyring, so a locked one ends the call before the
  // create request.
  if (secret_collection_get_locked(collection)) {
    return std::unexpected(std::string("the default keyring is locked"));
  }
  g_autoptr(GHashTable) attributes = new_attributes(ids, true);
  // No schema here, so the item carries exactly the four attributes and no "xdg:schema".
  g_autoptr(SecretItem) item = secret_item_create_sync(collection, nullptr, attributes, LABEL, value,
                                                       SECRET_ITEM_CREATE_REPLACE, call.deadline().cancellable(), &error);
  if (item == nullptr) return std::unexpected(call.deadline().error_text(error));
  return {};
}

}  // namespace

// These become the "service" and "username" attributes that the search matches; after a change,
// items stored under the old values would no longer be found.
VaultIds vault_ids() { return VaultIds{"io.lumvo.desktop.signin", "shared"}; }

std::expected<std::optional<SharedRecord>, std::string> load_shared_record(const VaultIds& ids) {
  VaultCall call;
  if (auto opened = call.open(); !opened) return std::unexpected(opened.error());
  auto items = call.find_items(ids);
  if (!items) return std::unexpected(items.error());
  if (!*items) return std::optional<SharedRecord>{};
  if (auto unlocked = refuse_locked(*items); !unlocked) return std::unexpected(unlocked.error());
  // The first item is enough, because vault_store writes the same secret to every copy it finds.
  auto secret = read_secret(call, SECRET_ITEM(items->get()->data));
  if (!secret) return std::unexpected(secret.error());
  if (!*secret) return std::optional<SharedRecord>{};
  return parse_shared_record(**secret);
}

std::expected<void, std::string> vault_store(const VaultIds& ids, const std::string& secret) {
  VaultCall call;
  if (auto opened = call.open(); !opened) return std::unexpected(opened.error());
  auto items = call.find_items(ids);
  if (!items) return std::unexpected(items.error());
  if (auto unlocked = refuse_locked(*items); !unlocked) return std::unexpected(unlocked.error());
  // The size is passed explicitly, so the secret is not cut at a NUL byte.
  g_autoptr(SecretValue) value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
  if (!*items) return create_item(call, ids, value);
  // The entry exists (perhaps made by another app): replace the secret in place, in every copy.
  for (GList* node = items->get(); node != nullptr; node = node->next) {
    // Declared inside the loop because libsecret expects a null GError at each call. The first
    // failure ends the loop, and copies already written keep the new secret.
    g_autoptr(GError) error = nullptr;
    if (!secret_item_set_secret_sync(SECRET_ITEM(node->data), value, call.deadline().cancellable(), &error)) {
      return std::unexpected(call.deadline().error_text(error));
    }
  }
  return {};
}

// Removes every copy found. With no entry the loop does not run and the call succeeds, so deleting
// twice is not an error.
std::expected<void, std::string> vault_delete(const VaultIds& ids) {
  VaultCall call;
  if (auto opened = call.open(); !opened) return std::unexpected(opened.error());
  auto items = call.find_items(ids);
  if (!items) return std::unexpected(items.error());
  if (auto unlocked = refuse_locked(*items); !unlocked) return std::unexpected(unlocked.error());
  for (GList* node = items->get(); node != nullptr; node = node->next) {
    g_autoptr(GError) error = nullptr;
    if (!secret_item_delete_sync(SECRET_ITEM(node->data), call.deadline().cancellable(), &error)) {
      return std::unexpected(call.deadline().error_text(error));
    }
  }
  return {};
}

}  // namespace shared_signin
