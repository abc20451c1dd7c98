#pragma once

#include <libsecret/secret.h>

namespace qm::platform {

// The schema of the launcher's device items. SECRET_SCHEMA_NONE keeps the schema name as the
// "xdg:schema" attribute, so a search never matches an item of another program that happens to
// use an attribute called "target".
const SecretSchema& device_secret_schema();

}  // namespace qm::platform
