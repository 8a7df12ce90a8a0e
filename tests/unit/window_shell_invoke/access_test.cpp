// Globs, URL patterns and the access rule over window labels x page origins.
#include <gtest/gtest.h>

#include "grant_tables.hpp"
#include "window_shell/access.hpp"
#include "window_shell/url.hpp"

namespace {

using ws::Glob;
using ws::UrlPattern;

// One pattern, one text and whether the pattern covers all of that text.
struct GlobCase {
  const char* pattern;
  const char* text;
  bool matches;
};

TEST(Glob, MatchesWholeTextCaseSensitivelyWithStarAsAnyRun) {
  // Literal parts may not overlap. "a*a" needs two letters, so "a" fails; "ab*ba" needs at least
  // four characters, so "aba" fails although it starts with ab and ends with ba. A star may stand
  // for nothing, so "lumvo-battle-*" takes "lumvo-battle-" but not "lumvo-battle", which lacks the
  // dash.
  const GlobCase cases[] = {
      {"main", "main", true},          {"main", "Main", false},
      {"main", "main1", false},        {"main", "xmain", false},
      {"main", "", false},             {"lumvo-battle-*", "lumvo-battle-", true},
      {"lumvo-battle-*", "lumvo-battle-7", true}, {"lumvo-battle-*", "lumvo-battle", false},
      {"lumvo-battle-*", "Lumvo-battle-7", false}, {"private-*", "private-", true},
      {"private-*", "private", false}, {"private-*", "x-private-", false},
      {"*", "", true},                 {"*", "anything at all", true},
      {"", "", true},                  {"", "a", false},
      {"**", "", true},                {"a*b*c", "abc", true},
      {"a*b*c", "aXXbYYc", true},      {"a*b*c", "acb", false},
      {"a*a", "a", false},             {"a*a", "aa", true},
      {"ab*ba", "aba", false},         {"ab*ba", "abba", true},
      {"*x*", "x", true},              {"*x*", "y", false},
      {"*-7", "lumvo-battle-7", true}, {"*-7", "lumvo-battle-8", false},
      // Only the star is special: other glob syntax matches itself.
      {"?", "?", true},                {"?", "a", false},
      {"[ab]", "a", false},            {"[ab]", "[ab]", true},
  };
  for (const auto& c : cases) {
    auto glob = Glob::parse(c.pattern);
    ASSERT_TRUE(glob) << c.pattern;
    EXPECT_EQ(glob->matches(c.text), c.matches) << '"' << c.pattern << "\" vs \"" << c.text << '"';
    // The pattern is kept as written and can be read back unchanged.
    EXPECT_EQ(glob->text(), c.pattern);
  }
}

// The expected parts of a parsed pattern. When ok is false the parts are not looked at.
struct PatternCase {
  const char* text;
  bool ok;
  const char* scheme;
  const char* host;
  const char* port;
};

TEST(UrlPattern, ParsesSchemeHostAndPortOnly) {
  const PatternCase cases[] = {
      {"https://app.lumvo.ir", true, "https", "app.lumvo.ir", ""},
      {"https://app.lumvo.ir/", true, "https", "app.lumvo.ir", ""},
      {"HTTPS://App.Lumvo.IR", true, "https", "app.lumvo.ir", ""},
      {"https://*.lumvo.ir", true, "https", "lumvo.ir", ""},
      {"https://app.lumvo.ir:8443", true, "https", "app.lumvo.ir", "8443"},
      {"https://app.lumvo.ir:443", true, "https", "app.lumvo.ir", ""},  // the default port is no port
      {"http://app.lumvo.ir:443", true, "http", "app.lumvo.ir", "443"},
      {"app.lumvo.ir", false, "", "", ""},
      {"https://", false, "", "", ""},
      {"://app.lumvo.ir", false, "", "", ""},
      {"https://app.lumvo.ir/app/*", false, "", "", ""},
      {"https://app.lumvo.ir?x=1", false, "", "", ""},
      {"https://*", false, "", "", ""},
      {"https://*.", false, "", "", ""},
      {"https://x.*.ir", false, "", "", ""},
      {"https://app.lumvo.ir:", false, "", "", ""},
      {"https://app.lumvo.ir:44a", false, "", "", ""},
  };
  for (const auto& c : cases) {
    auto pattern = UrlPattern::parse(c.text);
    ASSERT_EQ(pattern.has_value(), c.ok) << c.text;
    // A refused pattern has no parts to read, so the loop moves on once the error is known to
    // carry some text.
    if (!c.ok) {
      EXPECT_FALSE(pattern.error().empty());
      continue;
    }
    EXPECT_EQ(pattern->scheme(), c.scheme) << c.text;
    EXPECT_EQ(pattern->host(), c.host) << c.text;
    EXPECT_EQ(pattern->port(), c.port) << c.text;
    EXPECT_EQ(pattern->text(), c.text);
  }
}

// One pattern, one full address and whether the first covers the second.
struct MatchCase {
  const char* pattern;
  const char* url;
  bool matches;
};

TEST(UrlPattern, MatchesHostExactlyOrAsWildcardSuffixAndPortOnlyWhenNamed) {
  // User info, path, query and fragment play no part in a match. A pattern without a port covers
  // only the default one, so :443 passes and :8443 does not. The wildcard needs a dot before the
  // suffix and at least one label in front of it: "deep.sub.lumvo.ir" passes, while "lumvo.ir" has
  // no extra label and "evillumvo.ir" has no dot in the right place.
  const MatchCase cases[] = {
      {"https://app.lumvo.ir", "https://app.lumvo.ir/app/quillnest?standalone=1#top", true},
      {"https://app.lumvo.ir", "https://user:pw@app.lumvo.ir/", true},
      {"https://app.lumvo.ir", "https://app.lumvo.ir:443/", true},
      {"https://app.lumvo.ir", "https://app.lumvo.ir:8443/", false},
      {"https://app.lumvo.ir", "http://app.lumvo.ir/", false},
      {"https://app.lumvo.ir", "wss://app.lumvo.ir/", false},
      {"https://app.lumvo.ir", "https://x.app.lumvo.ir/", false},
      {"https://app.lumvo.ir", "https://app.lumvo.ir.other.example/", false},
      {"https://*.lumvo.ir", "https://x.lumvo.ir/", true},
      {"https://*.lumvo.ir", "https://deep.sub.lumvo.ir/", true},
      {"https://*.lumvo.ir", "https://lumvo.ir/", false},
      {"https://*.lumvo.ir", "https://evillumvo.ir/", false},
      {"https://*.lumvo.ir", "https://lumvo.ir.other.example/", false},
      {"https://app.lumvo.ir:8443", "https://app.lumvo.ir:8443/", true},
      {"https://app.lumvo.ir:8443", "https://app.lumvo.ir/", false},
  };
  for (const auto& c : cases) {
    auto pattern = UrlPattern::parse(c.pattern);
    auto url = ws::Url::parse(c.url);
    ASSERT_TRUE(pattern && url) << c.pattern << " / " << c.url;
    EXPECT_EQ(pattern->matches(*url), c.matches) << c.pattern << " vs " << c.url;
  }
}

// A grant table in the program's shape, with the app manifest present.
ws::AccessData panel_access(std::initializer_list<const char*> keys) {
  // The qualified name picks the shared builder from grant_tables.hpp; without it this function
  // would be looked up instead.
  ws::AccessData access = wsinvoke::panel_access(std::vector<std::string>(keys.begin(), keys.end()));
  access.has_app_manifest = true;
  return access;
}

// A window label and whether the table's window globs cover it, whatever page is shown.
struct Labelled {
  const char* label;
  bool granted;
};
// A page address and whether the table's origins cover it, whatever window shows it.
struct Paged {
  const char* url;  // nullptr: the app's local origin
  bool granted;
};

TEST(CommandAccess, AllowsGrantedLabelsOnGrantedOriginsOnly) {
  const ws::AccessData access = panel_access({"lumvo_open_window", "plugin:window|title"});
  // The globs in the table are main, lumvo-battle-* and private-*. They respect case and cover the
  // whole label, so "Main" and "main1" are refused, and so is "private", which has no dash.
  const Labelled labels[] = {
      {"main", true},           {"Main", false},     {"main1", false},       {"lumvo-battle-", true},
      {"lumvo-battle-7", true}, {"private-", true},  {"private", false},     {"lumvo-game", false},
      {"lumvo-battle", false},  {"", false},
  };
  const Paged pages[] = {
      {"https://app.lumvo.ir/app/quillnest?standalone=1&sv=2.0.0.12", true},
      {"https://app.lumvo.ir:443/app/quillnest", true},
      {"https://app.lumvo.ir:8443/app/quillnest", false},
      {"http://app.lumvo.ir/app/quillnest", false},
      {"https://api.lumvo.ir/", true},
      {"https://x.lumvo.ir/", true},
      {"https://deep.sub.lumvo.ir/p?q=1", true},
      {"https://lumvo.ir/", false},
      {"https://other.example/", false},
      {"https://evillumvo.ir/", false},
      {nullptr, true},
  };
  // Tries each key with each page and each label: 2 x 11 x 10, or 220 combinations.
  for (const char* key : {"lumvo_open_window", "plugin:window|title"}) {
    for (const auto& page : pages) {
      // Declared outside the branch because origin keeps only a pointer to it; the address must
      // live until the label loop below is done.
      std::optional<ws::Url> url;
      ws::CallerOrigin origin;
      if (page.url) {
        url = ws::Url::parse(page.url);
        ASSERT_TRUE(url) << page.url;
        origin.url = &*url;
      } else {
        origin.local = true;
      }
      for (const auto& who : labels) {
        const bool expected = page.granted && who.granted;
        // The same name serves as window label and web-view label. The grants hold no web-view
        // globs, so the window label decides.
        const auto* grants = ws::check_command_access(access, key, who.label, who.label, origin);
        EXPECT_EQ(grants != nullptr, expected)
            << key << " from window \"" << who.label << "\" on " << (page.url ? page.url : "the local origin");
        if (grants) {
          // The answer points at the key's own list inside the table, not at a copy, so it is
          // usable only while the table lives.
          EXPECT_EQ(grants, &access.grants.at(key));
        }
      }
    }
  }
}

TEST(CommandAccess, RefusesKeysWithoutGrantsAndOriginsOfTheWrongKind) {
  const ws::AccessData access = panel_access({"plugin:window|title"});
  auto panel = ws::Url::parse("https://app.lumvo.ir/");
  // The first field says whether the caller is local; the second points at the page's address,
  // here owned by panel.
  ws::CallerOrigin remote{false, &*panel};
  // Not a key at all: a core command outside the granted set, or a near miss of a key.
  for (const char* key : {"plugin:window|set_size", "plugin:window|title ", "Plugin:window|title", "", "tts_speak"})
    EXPECT_EQ(ws::check_command_access(access, key, "main", "main", remote), nullptr) << key;
  // A remote caller whose URL the shell could not read matches no remote grant.
  EXPECT_EQ(ws::check_command_access(access, "plugin:window|title", "main", "main", ws::CallerOrigin{}), nullptr);
  // A local caller never matches a remote grant, even with a matching URL beside it.
  ws::AccessData remote_only = access;
  auto& grants = remote_only.grants.at("plugin:window|title");
  // Removes the local grant, which the shared builder adds first for each key. The three remote
  // grants stay, so this line depends on that order.
  grants.erase(grants.begin());
  EXPECT_EQ(ws::check_command_access(remote_only, "plugin:window|title", "main", "main", ws::CallerOrigin{true, &*panel}),
            nullptr);
  // The same table still admits the remote caller. The refusal above therefore comes from the kind
  // of origin and not from an emptied table.
  EXPECT_NE(ws::check_command_access(remote_only, "plugin:window|title", "main", "main", remote), nullptr);
}

TEST(CommandAccess, WebviewGlobsAllowWhenWindowGlobsDoNot) {
  ws::AccessData access;
  // A grant with no window globs and one web-view glob. An empty window list has to match nothing;
  // if it matched everything, the swapped call below would be allowed.
  access.grants["k"].push_back(ws::CommandGrant{ws::LocalOrigin{}, {}, {*Glob::parse("view-*")}, std::nullopt});
  const ws::CallerOrigin local{true, nullptr};
  EXPECT_NE(ws::check_command_access(access, "k", "lumvo-game", "view-1", local), nullptr);
  // With the labels swapped, "view-1" is the window label, and the web-view glob must not be tried
  // against it.
  EXPECT_EQ(ws::check_command_access(access, "k", "view-1", "lumvo-game", local), nullptr);
}

TEST(CommandAccess, ADeniedEntryWithAMatchingOriginRefusesFirst) {
  ws::AccessData access = panel_access({"tts_speak"});
  // The denied entry names windows private-*, yet the call from "main" below is refused: for
  // denials the origin alone decides, even though the grants would allow both.
  access.denied["tts_speak"].push_back(
      ws::CommandGrant{*UrlPattern::parse("https://api.lumvo.ir"), {*Glob::parse("private-*")}, {}, std::nullopt});
  auto service = ws::Url::parse("https://api.lumvo.ir/");
  auto panel = ws::Url::parse("https://app.lumvo.ir/");
  EXPECT_EQ(ws::check_command_access(access, "tts_speak", "main", "main", ws::CallerOrigin{false, &*service}), nullptr);
  // The denial covers one host only. A page on the other host and the local origin both fall
  // through to the grants.
  EXPECT_NE(ws::check_command_access(access, "tts_speak", "main", "main", ws::CallerOrigin{false, &*panel}), nullptr);
  EXPECT_NE(ws::check_command_access(access, "tts_speak", "main", "main", ws::CallerOrigin{true, nullptr}), nullptr);
}

TEST(CommandAccess, RefusalTextNamesTheKeyAsSent) {
  EXPECT_EQ(ws::not_allowed_text("plugin:window|title"), "Command plugin:window|title not allowed by ACL");
  // The trailing space is part of the key as sent, which leaves two spaces before "not".
  EXPECT_EQ(ws::not_allowed_text("Tts_speak "), "Command Tts_speak  not allowed by ACL");
}

}  // namespace
