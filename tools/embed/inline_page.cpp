#include "inline_page.h"

#include <algorithm>
#include <cctype>
#include <regex>

namespace {

// Whether `text` can stand between <tag> and </tag> and reach the page byte for byte: no end tag
// or comment opener that would change how the HTML parser reads it, and nothing the parser
// rewrites (carriage returns, NUL bytes), so the hash of the file is the hash of the element.
bool can_inline(const std::string& text, const std::string& tag) {
  std::string lower = text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.find("</" + tag) == std::string::npos && lower.find("<!--") == std::string::npos &&
         text.find('\r') == std::string::npos && text.find('\0') == std::string::npos;
}

// Whether the attribute list of a tag holds the bare attribute `name`.
bool has_attribute(const std::string& attributes, const std::string& name) {
  static const std::regex kWord(R"re([\s"']([a-zA-Z-]+)(?=[\s=>]|$))re");
  const std::string text = " " + attributes;
  for (std::sregex_iterator it(text.begin(), text.end(), kWord), end; it != end; ++it) {
    if ((*it)[1].str() == name) return true;
  }
  return false;
}

}  // namespace

std::string inline_page(const std::string& html, const PageFiles& files) {
  static const std::regex kScript(
      R"re(<script\b([^>]*)\bsrc="(/assets/[^"]+\.js)"([^>]*)>\s*</script>)re");
  static const std::regex kStyle(
      R"re(<link\b(?=[^>]*\brel="stylesheet")[^>]*\bhref="(/assets/[^"]+\.css)"[^>]*>)re");
  auto replace = [&](const std::string& text, const std::regex& pattern, auto make) {
    std::string out;
    auto last = text.cbegin();
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
      const std::smatch& match = *it;
      out.append(last, match[0].first);
      out += make(match);
      last = match[0].second;
    }
    out.append(last, text.cend());
    return out;
  };
  const std::size_t body_end = html.rfind("</body>");
  std::string deferred;
  std::string page = replace(html, kScript, [&](const std::smatch& match) {
    const std::optional<std::string> text = files(match[2].str());
    if (!text || !can_inline(*text, "script")) return match[0].str();
    const std::string attributes = match[1].str() + " " + match[3].str();
    if (attributes.find("type=\"module\"") != std::string::npos) {
      return "<script type=\"module\">" + *text + "</script>";
    }
    if (!has_attribute(attributes, "defer")) return "<script>" + *text + "</script>";
    if (body_end == std::string::npos || static_cast<std::size_t>(match.position(0)) > body_end) {
      return match[0].str();
    }
    deferred += "<script>" + *text + "</script>\n";
    return std::string();
  });
  if (!deferred.empty()) page.insert(page.rfind("</body>"), deferred);
  return replace(page, kStyle, [&](const std::smatch& match) {
    const std::optional<std::string> text = files(match[1].str());
    if (!text || !can_inline(*text, "style")) return match[0].str();
    return "<style>" + *text + "</style>";
  });
}
