#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "common/url.h"

// Every case of the fixture table is read by Node's URL (the WHATWG parser browsers share) and
// by ours. Ours must give exactly Node's reading, or refuse where the table says we refuse on
// purpose; whatever Node refuses, we refuse too.
namespace qm {
namespace {

using nlohmann::json;

std::string source_dir() {
  const char* dir = std::getenv("QM_SOURCE_DIR");
  if (dir == nullptr)
    throw std::runtime_error("QM_SOURCE_DIR is not set (run the test through ctest)");
  return dir;
}

json read_json_file(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read " + path);
  return json::parse(in);
}

// Runs the reference script once with the whole table on stdin.
json read_with_node(const std::string& script, const std::string& table) {
  const std::string command = "node '" + script + "' < '" + table + "'";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot start node");
  std::string output;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  const int status = pclose(pipe);
  if (status != 0) throw std::runtime_error("node failed: " + command);
  return json::parse(output);
}

std::string with_prefix(const char* prefix, const std::optional<std::string>& part) {
  return part && !part->empty() ? prefix + *part : "";
}

json params_of(const Url& url) {
  json pairs = json::array();
  if (!url.query) return pairs;
  for (const FormPair& pair : parse_form_query(*url.query))
    pairs.push_back({pair.name, pair.value});
  return pairs;
}

TEST(UrlMatchesBrowser, EveryCaseReadsAsNodeReadsIt) {
  const std::string fixtures = source_dir() + "/tests/fixtures/url/";
  const json cases = read_json_file(fixtures + "cases.json");
  const json node = read_with_node(fixtures + "whatwg_reference.js", fixtures + "cases.json");
  ASSERT_EQ(node.size(), cases.size());

  int accepted = 0;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const json& c = cases[i];
    const json& expected = node[i];
    const std::string input = c["input"];
    SCOPED_TRACE("input " + json(input).dump() +
                 (c.contains("base") ? " base " + c["base"].dump() : ""));

    Result<Url> ours = fail("no base");
    if (c.contains("base")) {
      const Result<Url> base = parse_url(c["base"].get<std::string>());
      ASSERT_TRUE(base.has_value());
      ours = join_url(*base, input);
    } else {
      ours = parse_url(input);
    }

    if (!expected["ok"].get<bool>()) {
      EXPECT_FALSE(ours.has_value()) << "Node refuses, we read " << ours->serialize();
      continue;
    }
    if (c.value("refuse", false)) {
      EXPECT_FALSE(ours.has_value())
          << "refused on purpose (" << c["why"] << "), Node reads " << expected["href"];
      continue;
    }
    if (!ours.has_value()) {
      // Only a scheme other than http/https may be refused without a note in the table.
      const std::string protocol = expected["protocol"];
      EXPECT_TRUE(protocol != "http:" && protocol != "https:")
          << "we refuse, Node reads " << expected["href"];
      continue;
    }
    ++accepted;
    const Url& url = *ours;
    EXPECT_EQ(url.serialize(), expected["href"]);
    EXPECT_EQ(url.scheme + ":", expected["protocol"]);
    EXPECT_EQ(url.username, expected["username"]);
    EXPECT_EQ(url.password, expected["password"]);
    EXPECT_EQ(url.host, expected["hostname"]);
    EXPECT_EQ(url.port ? std::to_string(*url.port) : "", expected["port"]);
    EXPECT_EQ(url.path, expected["pathname"]);
    EXPECT_EQ(with_prefix("?", url.query), expected["search"]);
    EXPECT_EQ(with_prefix("#", url.fragment), expected["hash"]);
    EXPECT_EQ(params_of(url), expected["params"]);
  }
  // The table is mostly URLs a browser accepts; a parser that refused them all must not pass.
  EXPECT_GT(accepted, static_cast<int>(cases.size()) / 2);
}

}  // namespace
}  // namespace qm
