/*
 * Checks inline_page, which replaces script and stylesheet references in HTML with the text a
 * lookup returns. Module and plain scripts are inlined where they stand. Deferred scripts move to
 * just before the body end tag, followed by a newline. A stylesheet link becomes a style element.
 * The reference is kept when the body end tag is missing, the text contains its own closing tag,
 * or the lookup finds nothing. Inlined elements drop src, href and crossorigin.
 */
#include "inline_page.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// closing.js contains a script closing tag, so inlining it would end its element early.
const std::map<std::string, std::string> kFiles = {
    {"/assets/a.js", "run();"},
    {"/assets/a.css", "body{}"},
    {"/assets/closing.js", "x='</script>';"},
};

// Unknown paths give nullopt, which inline_page answers by keeping the reference.
std::optional<std::string> lookup(const std::string& key) {
  auto it = kFiles.find(key);
  if (it == kFiles.end()) return std::nullopt;
  return it->second;
}

struct InlineCase {
  const char* name;
  std::string html;
  std::string expected;
};

TEST(InlinePage, PlacesEachScriptWhereItRunsAtTheSamePoint) {
  const InlineCase cases[] = {
      {"a module script stays a module where it stood",
       R"(<head><script type="module" crossorigin src="/assets/a.js"></script></head><body><div id="root"></div></body>)",
       R"(<head><script type="module">run();</script></head><body><div id="root"></div></body>)"},
      {"a deferred script moves to the end of the body",
       R"(<head><script defer src="/assets/a.js"></script></head><body><div id="root"></div></body>)",
       "<head></head><body><div id=\"root\"></div><script>run();</script>\n</body>"},
      {"the attribute may follow the address",
       R"(<head><script src="/assets/a.js" defer></script></head><body></body>)",
       "<head></head><body><script>run();</script>\n</body>"},
      {"a deferred script without a body end tag stays a reference",
       R"(<head><script defer src="/assets/a.js"></script></head>)",
       R"(<head><script defer src="/assets/a.js"></script></head>)"},
      {"a plain script runs where it stands",
       R"(<body><script src="/assets/a.js"></script><p></p></body>)",
       R"(<body><script>run();</script><p></p></body>)"},
      {"a script that would end its own element stays a reference",
       R"(<head><script defer src="/assets/closing.js"></script></head><body></body>)",
       R"(<head><script defer src="/assets/closing.js"></script></head><body></body>)"},
      {"a file the page does not have stays a reference",
       R"(<head><script defer src="/assets/gone.js"></script></head><body></body>)",
       R"(<head><script defer src="/assets/gone.js"></script></head><body></body>)"},
      {"a style sheet becomes a style element",
       R"(<head><link rel="stylesheet" crossorigin href="/assets/a.css"></head>)",
       R"(<head><style>body{}</style></head>)"},
  };
  for (const InlineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The lookup is passed as a callable, and the whole page is compared exactly.
    EXPECT_EQ(inline_page(c.html, lookup), c.expected);
  }
}

}  // namespace
