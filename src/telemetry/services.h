#pragma once

#include "common/config.h"
#include "platform/credential_store.h"
#include "platform/environment.h"
#include "telemetry/launch_attempt.h"

namespace qm::telemetry {

// What the upload and the survey read besides the outbox: the product's values, the launcher
// settings (found through the environment), the approved device's credential and the outbox.
struct TelemetryServices {
  const Config* config = nullptr;
  const platform::Environment* env = nullptr;
  platform::CredentialStore* credentials = nullptr;
  TelemetryContext context;
};

}  // namespace qm::telemetry
