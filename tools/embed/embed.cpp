// qm-embed DIST OUTPUT FUNCTION [--no-document]
// Packs every file under DIST into OUTPUT, a C++ source that defines
// `const qm::shell::AssetStore& qm::assets::FUNCTION()`: the entries sorted by key, each one brotli
// stream, and the hash sources of the page's script files over their plain bytes.
// The page document carries its own script and style sheet inline, so that the web view paints
// the page from one request; the script's hash source is the same as the file's.
#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "common/encoding.h"
#include "common/hash.h"
#include "inline_page.h"

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string content_type(const std::string& key) {
  static const std::map<std::string, std::string> kTypes = {
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".css", "text/css"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".svg", "image/svg+xml"},
      {".ico", "image/x-icon"},
      {".woff", "application/font-woff"},
      {".woff2", "application/font-woff"},
      {".txt", "text/plain"},
      {".json", "application/json"},
      {".webp", "image/webp"},
  };
  std::string extension = fs::path(key).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  auto it = kTypes.find(extension);
  return it == kTypes.end() ? "application/octet-stream" : it->second;
}

bool compress(const std::string& plain, std::string& stored) {
  std::size_t size = BrotliEncoderMaxCompressedSize(plain.size());
  if (size == 0) size = plain.size() + 64;
  stored.resize(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             plain.size(), reinterpret_cast<const uint8_t*>(plain.data()), &size,
                             reinterpret_cast<uint8_t*>(stored.data()))) {
    return false;
  }
  stored.resize(size);
  return true;
}

std::string sha256_source(const std::string& plain) {
  return "'sha256-" + qm::base64_encode(qm::sha256(qm::as_bytes(plain))) + "'";
}

std::string cpp_string(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7f) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\%03o", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && !(argc == 5 && std::string(argv[4]) == "--no-document")) {
    std::cerr << "usage: qm-embed DIST OUTPUT FUNCTION [--no-document]\n";
    return 2;
  }
  // A page without its document would serve nothing; other resource folders need none.
  const bool needs_document = argc == 4;
  const fs::path dist = argv[1];
  const fs::path output = argv[2];
  const std::string function = argv[3];

  std::error_code error;
  if (needs_document && !fs::is_regular_file(dist / "index.html", error)) {
    std::cerr << "qm-embed: " << dist << " holds no index.html\n";
    return 1;
  }
  std::map<std::string, fs::path> files;
  for (auto it = fs::recursive_directory_iterator(dist, error); !error && it != fs::end(it);
       it.increment(error)) {
    if (!it->is_regular_file()) continue;
    files.emplace("/" + fs::relative(it->path(), dist).generic_string(), it->path());
  }
  if (error) {
    std::cerr << "qm-embed: cannot read " << dist << ": " << error.message() << "\n";
    return 1;
  }

  std::ostringstream data;
  std::ostringstream table;
  std::vector<std::string> hashes;
  std::size_t index = 0;
  for (const auto& [key, path] : files) {
    std::string plain = read_file(path);
    if (needs_document && key == "/index.html")
      plain = inline_page(plain, [&](const std::string& key) -> std::optional<std::string> {
        const auto file = files.find(key);
        if (file == files.end()) return std::nullopt;
        return read_file(file->second);
      });
    std::string stored;
    if (!compress(plain, stored)) {
      std::cerr << "qm-embed: cannot compress " << path << "\n";
      return 1;
    }
    if (key.starts_with("/assets/") && content_type(key) == "text/javascript") {
      hashes.push_back(sha256_source(plain));
    }
    data << "alignas(16) const std::uint8_t kData" << index << "[] = {";
    for (std::size_t i = 0; i < stored.size(); ++i) {
      if (i % 24 == 0) data << "\n";
      data << static_cast<unsigned>(static_cast<unsigned char>(stored[i])) << ",";
    }
    data << "\n};\n";
    table << "    {" << cpp_string(key) << ", " << cpp_string(content_type(key)) << ", "
          << plain.size() << "u, {kData" << index << ", sizeof kData" << index << "}},\n";
    ++index;
  }

  std::ostringstream source;
  source << "// Generated by qm-embed from the built page; do not edit.\n"
         << "#include <cstdint>\n#include \"shell/api/asset_store.h\"\n\n"
         << "namespace qm::assets {\nnamespace {\n\n"
         << data.str() << "\nconst shell::AssetEntry kEntries[] = {\n"
         << table.str() << "};\n\n";
  if (!hashes.empty()) {
    source << "constexpr std::string_view kScriptHashes[] = {\n";
    for (const std::string& hash : hashes) source << "    " << cpp_string(hash) << ",\n";
    source << "};\n";
  }
  source << "\n}  // namespace\n\nconst shell::AssetStore& " << function << "() {\n"
         << "  static const shell::AssetStore store{kEntries, "
         << (hashes.empty() ? "{}" : "kScriptHashes") << "};\n  return store;\n}\n\n"
         << "}  // namespace qm::assets\n";

  const std::string text = source.str();
  // Unchanged text keeps the old file, so an unchanged page relinks nothing.
  if (fs::exists(output, error) && read_file(output) == text) return 0;
  fs::create_directories(output.parent_path(), error);
  std::ofstream out(output, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) {
    std::cerr << "qm-embed: cannot write " << output << "\n";
    return 1;
  }
  return 0;
}
