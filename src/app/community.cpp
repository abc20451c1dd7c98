/*
 * Looks up the link for a community kind in the configuration and asks the shell to open it,
 * failing with a message text for an unknown kind or a browser that won't open.
 */
#include "app/community.h"

#include "app/messages.h"

namespace qm::app {

Result<void> open_community(shell::ShellHandle& shell, const Config& config,
                            std::string_view kind) {
  const std::string* link = nullptr;
  if (kind == "telegram") link = &config.telegram_url;
  if (kind == "discord") link = &config.discord_url;
  if (!link) return fail(messages::kUnknownCommunityLink);
  if (!shell.open_uri(*link)) return fail(messages::kBrowserFailed);
  return {};
}

}  // namespace qm::app
