/*
 * Checks two decisions that rest on the panel's address: which URL the program starts with, and
 * whether a page counts as its own. Both ask for https and the exact panel host, and leave port,
 * path and query free. A start argument that fails the test is replaced by the panel address; a
 * page must also carry the label "main". The last test pins the parts of the address itself.
 */
#include <gtest/gtest.h>

#include "main/panel.hpp"
#include "main/panel_address.hpp"

namespace quillnest {
namespace {

// The url views in the tables below point into this string, so it has to outlive them.
const std::string PANEL(PANEL_ADDRESS);

TEST(StartAddress, FirstArgumentRule) {
  struct Case {
    const char* name;
    // The first element is the program's own name, so the candidate is the second; later ones are
    // not looked at.
    std::vector<std::string> args;
    std::string expected;
  };
  const Case cases[] = {
      {"no argument", {"lumvo-quillnest"}, PANEL},
      {"no arguments at all", {}, PANEL},
      {"panel host, other path, port: kept as typed",
       {"qn", "https://app.lumvo.ir:8443/app/other?x=1#f"}, "https://app.lumvo.ir:8443/app/other?x=1#f"},
      {"upper-case scheme and host kept as typed", {"qn", "HTTPS://APP.LUMVO.IR/app/quillnest"},
       "HTTPS://APP.LUMVO.IR/app/quillnest"},
      {"not normalised", {"qn", "https://app.lumvo.ir"}, "https://app.lumvo.ir"},
      {"plain http", {"qn", "http://app.lumvo.ir/app/quillnest"}, PANEL},
      {"other host", {"qn", "https://evillumvo.ir/app/quillnest"}, PANEL},
      {"sibling subdomain", {"qn", "https://x.lumvo.ir/"}, PANEL},
      {"host suffix trick", {"qn", "https://app.lumvo.ir.other.example/"}, PANEL},
      {"userinfo trick", {"qn", "https://app.lumvo.ir@other.example/"}, PANEL},
      {"not a URL", {"qn", "app.lumvo.ir/app/quillnest"}, PANEL},
      {"option word", {"qn", "--lumvo-signout=1"}, PANEL},
      {"only the second argument", {"qn", "x", "https://app.lumvo.ir/app/other"}, PANEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_start_url(c.args), c.expected);
  }
}

TEST(OwnPage, LabelSchemeAndHost) {
  struct Case {
    const char* name;
    std::string_view label;
    // No value stands for a page without a URL, which is not an own page even under the right
    // label.
    std::optional<std::string_view> url;
    bool own;
  };
  // Scheme and host are compared without regard to case, as in URLs generally, but the label must
  // match byte for byte.
  const Case cases[] = {
      {"panel page", "main", PANEL, true},
      {"explicit port", "main", "https://app.lumvo.ir:9443/app/quillnest", true},
      {"other path and query", "main", "https://app.lumvo.ir/api/x?y#z", true},
      {"upper-case scheme", "main", "HTTPS://App.Lumvo.IR/", true},
      {"plain http on the panel host", "main", "http://app.lumvo.ir/app/quillnest", false},
      {"other host", "main", "https://other.example/app/quillnest", false},
      {"sibling subdomain", "main", "https://x.lumvo.ir/", false},
      {"other label", "lumvo-battle-1", PANEL, false},
      {"label in upper case", "Main", PANEL, false},
      {"label with a trailing space", "main ", PANEL, false},
      {"no URL", "main", std::nullopt, false},
      {"local page", "main", "about:blank", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_own_page(c.label, c.url), c.own);
  }
}

TEST(PanelAddress, ParsesToHttpsOnThePanelHost) {
  // Stops the test here if the address does not parse, because the lines below dereference the
  // result.
  ASSERT_TRUE(panel_url().has_value());
  EXPECT_EQ(panel_url()->scheme(), "https");
  EXPECT_EQ(panel_url()->host(), "app.lumvo.ir");
  EXPECT_EQ(panel_url()->path(), "/app/quillnest");
  // The full query is compared, so a new value in PANEL_ADDRESS needs the same change here.
  EXPECT_EQ(panel_url()->query(), "standalone=1&sv=2.0.0.12");
}

}  // namespace
}  // namespace quillnest
