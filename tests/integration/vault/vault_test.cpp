// Suites by environment; run_vault_tests.sh picks one per run: Keyring (unlocked gnome-keyring),
// Activated (gnome-keyring started by the bus, no login keyring),
// Locked (its login keyring locked), NoService (a bus without one), Silent (a service that never
// answers) and NoBus (no session bus at all).
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "shared_signin/record.hpp"
#include "shared_signin/vault.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using shared_signin::load_shared_record;
using shared_signin::parse_shared_record;
using shared_signin::shared_record_to_json;
using shared_signin::SharedRecord;
using shared_signin::vault_delete;
using shared_signin::vault_ids;
using shared_signin::vault_store;

// The leading space lets this be glued straight onto a command line. secret-tool reads it as three
// attribute and value pairs, and an item with further attributes still matches.
const std::string LOOKUP = " service io.lumvo.desktop.signin username shared target default";

// The -1 is what a caller sees when the temporary file or the pipe could not be made, or when the
// shell did not exit normally, so a comparison with 0 fails in those cases.
struct ToolResult {
  int status = -1;
  std::string out;
};

// Runs a shell command line with `input` on its standard input and collects its standard output.
ToolResult run_tool(const std::string& command, const std::string& input = "") {
  // mkstemp writes the chosen name over the X characters, so this has to be a writable array.
  char in_path[] = "/tmp/vault-tool-in.XXXXXX";
  const int fd = ::mkstemp(in_path);
  if (fd < 0) return {};
  ::close(fd);
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command opens it.
  std::ofstream(in_path, std::ios::binary) << input;
  ToolResult result;
  // popen gives a pipe in one direction, here the command's output, so the input comes from the
  // file by a redirection at the end of the command line.
  if (FILE* pipe = ::popen((command + " < " + in_path).c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, got);
    // pclose returns a wait status, not an exit code: an exit with 1 has to be unpacked by
    // WEXITSTATUS, and death by a signal becomes -1.
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::unlink(in_path);
  return result;
}

// The secret travels on standard input, so quotes, newlines and odd bytes in it never meet the
// shell. The attributes do become part of the command line and must need no quoting.
ToolResult tool_store(const std::string& secret, const std::string& attributes = LOOKUP) {
  return run_tool("secret-tool store --label=x" + attributes, secret);
}
ToolResult tool_lookup(const std::string& attributes = LOOKUP) { return run_tool("secret-tool lookup" + attributes); }
// Counts the items by the bracketed object path that heads each one in the search output: two
// headings starting with "[/" give 2, and empty output gives 0. Searching on from at + 1 keeps the
// same heading from being found again.
int tool_item_count() {
  const ToolResult r = run_tool("secret-tool search --all" + LOOKUP + " 2>&1");
  int count = 0;
  for (std::size_t at = r.out.find("[/"); at != std::string::npos; at = r.out.find("[/", at + 1)) ++count;
  return count;
}

// The leading 1 is the record's format version, the "v" of its JSON form.
SharedRecord record(const std::string& user, const std::string& token, std::int64_t stamp) {
  return SharedRecord{1, user, token, stamp};
}

// Starts each test without an entry under vault_ids(), whatever the test before it left there. The
// delete also succeeds when there is no entry, so the first test can run; if it fails, the
// assertion keeps the test body from running.
class Keyring : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(vault_delete(vault_ids())); }
};

TEST_F(Keyring, StoredRecordReadsBackAndIsVisibleToSecretTool) {
  const SharedRecord stored = record("user-1", "abcdefghijklmnop.1", 1717171717171);
  const std::string text = shared_record_to_json(stored);
  ASSERT_TRUE(vault_store(vault_ids(), text));
  // The result has two layers: the outer one is false when the vault failed, the inner one is
  // empty when the vault answered but holds no usable record. Both must be checked before the
  // double dereference.
  const auto loaded = load_shared_record(vault_ids());
  ASSERT_TRUE(loaded);
  ASSERT_TRUE(loaded->has_value());
  EXPECT_TRUE(**loaded == stored);
  const ToolResult looked_up = tool_lookup();
  EXPECT_EQ(looked_up.status, 0);
  // Comparing inside EXPECT_TRUE makes a failure print the expression and the message, not the two
  // texts with the token.
  EXPECT_TRUE(looked_up.out == text) << "secret-tool reads exactly the stored text";
  // The lookup prints just the secret, so the attributes are read from a search, with its standard
  // error merged into the collected text.
  const ToolResult attributes = run_tool("secret-tool search --all" + LOOKUP + " 2>&1");
  // The other apps' credential store writes the same four attributes, so its replacing store
  // finds this item rather than adding a second one.
  EXPECT_NE(attributes.out.find("attribute.application = rust-keyring\n"), std::string::npos);
  // gnome-keyring itself reports its generic type for an item made without one, on some runs and
  // not on others; a schema of ours would show under our own name.
  const std::size_t schema = attributes.out.find("schema = ");
  // A missing schema line is accepted; when there is one, it is cut out up to its line end and
  // must be the generic name.
  if (schema != std::string::npos) {
    const std::size_t end = attributes.out.find('\n', schema);
    EXPECT_EQ(attributes.out.substr(schema, end - schema), "schema = org.freedesktop.Secret.Generic")
        << "no xdg:schema attribute of ours";
  }
}

// The second record differs from the first in user, token and stamp, so a field left over from the
// first store would show.
TEST_F(Keyring, StoreReplacesTheSecretOfTheOneItem) {
  ASSERT_TRUE(vault_store(vault_ids(), shared_record_to_json(record("u1", "first-token-0000", 1))));
  const SharedRecord second = record("u2", "second-token-000", 2);
  ASSERT_TRUE(vault_store(vault_ids(), shared_record_to_json(second)));
  EXPECT_EQ(tool_item_count(), 1);
  const auto loaded = load_shared_record(vault_ids());
  ASSERT_TRUE(loaded && loaded->has_value());
  EXPECT_TRUE(**loaded == second);
}

// The tool's item carries the three LOOKUP attributes and no application attribute. Our store must
// still recognise it as the same entry; a match on all four attributes would leave two items.
TEST_F(Keyring, ItemMadeByAnotherProgramIsReadAndReplacedInPlace) {
  const SharedRecord theirs = record("other-app", "their-token-0000", 5);
  ASSERT_EQ(tool_store(shared_record_to_json(theirs)).status, 0);
  const auto loaded = load_shared_record(vault_ids());
  ASSERT_TRUE(loaded && loaded->has_value());
  EXPECT_TRUE(**loaded == theirs);

  const std::string ours = shared_record_to_json(record("us", "our-token-000000", 6));
  ASSERT_TRUE(vault_store(vault_ids(), ours));
  EXPECT_EQ(tool_item_count(), 1) << "no second item beside theirs";
  EXPECT_TRUE(tool_lookup().out == ours);
}

// Another app's store (a replacing create with the same four attributes) must replace our item.
TEST_F(Keyring, OtherAppsReplacingStoreFindsOurItem) {
  ASSERT_TRUE(vault_store(vault_ids(), shared_record_to_json(record("us", "our-token-000000", 1))));
  const SharedRecord theirs = record("them", "their-token-0000", 2);
  // Puts the application attribute before the usual three, so this store names the same four
  // attributes as ours. With one missing or different, the count below would not show a
  // replacement.
  ASSERT_EQ(tool_store(shared_record_to_json(theirs), " application rust-keyring" + LOOKUP).status, 0);
  EXPECT_EQ(tool_item_count(), 1);
  const auto loaded = load_shared_record(vault_ids());
  ASSERT_TRUE(loaded && loaded->has_value());
  EXPECT_TRUE(**loaded == theirs);
}

// A secret that can be read but is no valid record counts as an absent record, not as an error.
// The JSON cases cover a wrong version, a version given as a string, a null stamp, a token that is
// too short and a second value after the first.
TEST_F(Keyring, UnusableSecretsReadAsNoRecord) {
  // The quotes belong to the value, so that it can be spliced into the raw JSON pieces as a
  // complete string.
  const std::string token = "\"abcdefghijklmnop\"";
  const std::string secrets[] = {
      "not json",
      "",
      R"({"v":2,"user_id":"u1","refresh_token":)" + token + "}",
      R"({"v":"1","user_id":"u1","refresh_token":)" + token + "}",
      R"({"v":1,"user_id":"u1","refresh_token":)" + token + R"(,"updated_at":null})",
      R"({"v":1,"user_id":"u1","refresh_token":"short"})",
      R"({"v":1,"user_id":"u1","refresh_token":)" + token + "}\n{}",
  };
  // Each store replaces the item of the round before, so a load sees just the current secret, and
  // the last one is what remains for the check after the loop.
  for (const auto& secret : secrets) {
    ASSERT_EQ(tool_store(secret).status, 0);
    const auto loaded = load_shared_record(vault_ids());
    ASSERT_TRUE(loaded) << "an unusable secret is no vault failure: " << secret;
    EXPECT_FALSE(loaded->has_value()) << secret;
  }
  // The entry is left as it was.
  EXPECT_EQ(tool_lookup().out, secrets[std::size(secrets) - 1]);
}

// A record may also be an array with its fields in order: version, user, token. A stamp left out
// reads as 0. In the object form the key order is free and an unknown key such as "x" is ignored.
TEST_F(Keyring, ValidFormsStoredByAnotherProgramAreRead) {
  const std::string token = "\"abcdefghijklmnop\"";
  ASSERT_EQ(tool_store(R"([1,"u1",)" + token + "]").status, 0);
  auto loaded = load_shared_record(vault_ids());
  ASSERT_TRUE(loaded && loaded->has_value());
  EXPECT_EQ((*loaded)->updated_at, 0);
  ASSERT_EQ(tool_store(R"({"x":[1],"refresh_token":)" + token + R"(,"user_id":"u1","v":1,"updated_at":9})").status, 0);
  loaded = load_shared_record(vault_ids());
  ASSERT_TRUE(loaded && loaded->has_value());
  EXPECT_EQ((*loaded)->updated_at, 9);
}

// The byte 0xff occurs in no valid UTF-8 text. Unlike the unusable secrets above, this must come
// back as an error, and the error may not quote what was stored.
TEST_F(Keyring, SecretThatIsNotUtf8IsAVaultError) {
  ASSERT_EQ(tool_store("{\"v\":1,\"user_id\":\"\xff\"}").status, 0);
  const auto loaded = load_shared_record(vault_ids());
  ASSERT_FALSE(loaded);
  EXPECT_FALSE(loaded.error().empty());
  EXPECT_EQ(loaded.error().find("user_id"), std::string::npos) << "no secret text in the error";
}

TEST_F(Keyring, DeleteRemovesTheEntryAndAMissingEntryIsFine) {
  ASSERT_TRUE(vault_store(vault_ids(), shared_record_to_json(record("u1", "abcdefghijklmnop", 1))));
  ASSERT_TRUE(vault_delete(vault_ids()));
  const auto loaded = load_shared_record(vault_ids());
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->has_value());
  // secret-tool exits with a non-zero status when it finds nothing, which confirms the removal
  // independently of our own load.
  EXPECT_NE(tool_lookup().status, 0);
  EXPECT_TRUE(vault_delete(vault_ids())) << "deleting nothing succeeds";
}

// The other entry differs in the username alone, so a search by service alone would read it here,
// or delete it. Loading it at the end with its own ids shows that it was readable all along.
TEST_F(Keyring, OtherEntriesAreNeitherReadNorTouched) {
  const std::string other = " service io.lumvo.desktop.signin username someone-else target default";
  const std::string text = shared_record_to_json(record("u9", "abcdefghijklmnop", 1));
  ASSERT_EQ(tool_store(text, other).status, 0);
  const auto loaded = load_shared_record(vault_ids());
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->has_value());
  ASSERT_TRUE(vault_delete(vault_ids()));
  EXPECT_TRUE(tool_lookup(other).out == text);
  shared_signin::VaultIds custom{"io.lumvo.desktop.signin", "someone-else"};
  const auto theirs = load_shared_record(custom);
  ASSERT_TRUE(theirs && theirs->has_value());
  EXPECT_EQ((*theirs)->user_id, "u9");
}

// Every operation must answer an error (never hang, never prompt) within the bound.
template <typename Operation>
void expect_error_within(const char* what, Operation operation, std::chrono::milliseconds bound) {
  // The time is compared after the operation has returned; the bound does not interrupt a call
  // that is still waiting.
  const auto start = Clock::now();
  const auto result = operation();
  const auto took = Clock::now() - start;
  // A failed assertion leaves just this helper, so the caller goes on to the next operation.
  ASSERT_FALSE(result) << what;
  EXPECT_FALSE(result.error().empty()) << what;
  EXPECT_LT(took, bound) << what;
}

// Load, store and delete each get the whole bound for themselves. The store at the end is
// repeated, without a time check, to look for the token in its error text.
void expect_all_operations_fail(std::chrono::milliseconds bound) {
  const std::string secret = shared_record_to_json(record("u1", "secret-token-xyz", 1));
  expect_error_within("load", [] { return load_shared_record(vault_ids()); }, bound);
  expect_error_within("store", [&] { return vault_store(vault_ids(), secret); }, bound);
  expect_error_within("delete", [] { return vault_delete(vault_ids()); }, bound);
  const auto stored = vault_store(vault_ids(), secret);
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().find("secret-token-xyz"), std::string::npos) << "no record text in the error";
}

// The item must already be in the locked keyring when the test starts. One item afterwards means
// that the failed stores added none and the failed deletes removed none.
TEST(Locked, EveryOperationFailsWithoutPrompting) {
  expect_all_operations_fail(5s);
  EXPECT_EQ(tool_item_count(), 1) << "the locked item is still there";
}

// A keyring started on demand has no default collection: storing must fail instead of asking the
// user for a new keyring password; reading and deleting find nothing.
TEST(Activated, StoreFailsWithoutPromptingAndReadsFindNothing) {
  // One clock covers all three operations, so the five seconds are shared, unlike the bound per
  // operation in the helper above.
  const auto start = Clock::now();
  const auto stored = vault_store(vault_ids(), shared_record_to_json(record("u1", "secret-token-xyz", 1)));
  ASSERT_FALSE(stored);
  EXPECT_EQ(stored.error().find("secret-token-xyz"), std::string::npos);
  const auto loaded = load_shared_record(vault_ids());
  ASSERT_TRUE(loaded);
  EXPECT_FALSE(loaded->has_value());
  EXPECT_TRUE(vault_delete(vault_ids()));
  EXPECT_LT(Clock::now() - start, 5s);
}

// The bus itself answers here, so the bound is far below the deadline that the Silent test waits
// for.
TEST(NoService, EveryOperationFailsQuickly) { expect_all_operations_fail(2s); }

// The variable must be unset, or the calls could reach a real bus and the result would say nothing
// about a missing one. The short bound leaves little room for starting a bus first.
TEST(NoBus, EveryOperationFailsAtOnceWithoutAutolaunching) {
  ASSERT_EQ(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr);
  expect_all_operations_fail(200ms);
}

// The lower limit matters as much as the upper one: an error after a few milliseconds would mean
// that the service was not reached, not that the wait for its answer ran out.
TEST(Silent, AServiceThatNeverAnswersEndsInAnErrorByTheDeadline) {
  const auto start = Clock::now();
  const auto loaded = load_shared_record(vault_ids());
  const auto took = Clock::now() - start;
  ASSERT_FALSE(loaded);
  EXPECT_GE(took, 9s);
  EXPECT_LT(took, 12s);
}

}  // namespace
