#pragma once

#include <string>

#include "common/config.h"

namespace qm::entry {

// What a test launcher's configuration file sets: the launcher's Config and the test's own knobs.
// Read by the test launcher and by the end-to-end host, so both start from the same file.
struct TestSetup {
  Config config;
  std::string script;  // run in the page once the document is parsed
  std::string report;  // where the page's test messages go, one a line
  bool fixture_page = false;
  bool without_icon = false;
  bool self_update_headless = false;  // run the self-update's steps without a window
};

// Reads the JSON object at `path` into `setup`; false when it is not one. Keys left out keep
// harmless test values; "connect_to" is a list of "host:port:address:port" routes.
bool load_test_setup(const std::string& path, TestSetup& setup);

}  // namespace qm::entry
