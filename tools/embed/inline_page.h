#pragma once

#include <functional>
#include <optional>
#include <string>

// The text of a page file by its address ("/assets/x.js"), or nothing when there is none.
using PageFiles = std::function<std::optional<std::string>(const std::string&)>;

// Replaces each <script ... src="/assets/x.js"></script> and <link rel="stylesheet" ...
// href="/assets/x.css"> of the document by the file's text inline, so the page paints from one
// request. A module script stays a module script where it stood. A deferred classic script runs
// once the document is parsed; inline, that point is the end of the body, so it moves there (and
// stays a file reference in a document without a body end tag). A file whose text would not reach
// the page byte for byte between the tags stays a reference.
std::string inline_page(const std::string& html, const PageFiles& files);
