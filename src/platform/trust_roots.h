#pragma once

#include <string>

namespace qm::platform {

// The file of public web root certificates (Mozilla's set, PEM) that the system keeps current.
std::string system_root_certificates_file();

}  // namespace qm::platform
