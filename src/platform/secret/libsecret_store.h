#pragma once

#include "platform/credential_store.h"

namespace qm::platform {

// The credential store on the Secret Service (gnome-keyring, KeePassXC, KWallet) through
// libsecret. One item per target in the default (persistent) collection, found by its single
// attribute "target".
class LibsecretStore final : public CredentialStore {
 public:
  OsResult<std::optional<std::string>> load(std::string_view target, Prompt prompt) override;
  OsResult<void> store(std::string_view target, std::string_view label,
                       std::string_view secret) override;
  OsResult<void> remove(std::string_view target, Prompt prompt) override;
};

}  // namespace qm::platform
