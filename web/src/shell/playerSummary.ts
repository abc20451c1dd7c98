/** What the sidebar, the home page and the profile page show of the player. */
export interface PlayerSummary {
  id: string;
  verified: boolean;
  subtitle: string;
  displayName: string;
  initials: string;
  accountId: string;
  city: string;
}

export function playerSummary(userName: string | null, platformUserId: string): PlayerSummary {
  // Until the player profile arrives (it is polled once signed in) every profile field shows
  // the loading text.
  const displayName = userName ?? "Гость";
  return {
    id: userName ?? "",
    verified: userName !== null,
    subtitle: userName ?? "",
    displayName,
    initials: displayName.slice(0, 2).toUpperCase(),
    accountId: platformUserId,
    city: "Загрузка…",
  };
}
