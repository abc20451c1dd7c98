import { playtimeLabel, roleLabel, type LauncherProfile } from "../profile/launcherProfile";
import type { ProfileError } from "../profile/useProfilePoller";

/** What the sidebar, the home page and the profile page show of the player. */
export interface PlayerSummary {
  id: string;
  verified: boolean;
  subtitle: string;
  role: string;
  joinedAt: string;
  playtime: string;
  displayName: string;
  initials: string;
  accountId: string;
  city: string;
  skinData: string | null;
}

/** Built on every render from the signed-in name and the profile poll's last result and error. */
export function playerSummary(
  userName: string | null,
  platformUserId: string,
  result: LauncherProfile | null,
  error: ProfileError,
): PlayerSummary {
  const profile = result?.profile ?? null;
  const fallback = error !== null ? "Нет данных" : "Загрузка…";
  const displayName = profile?.username ? profile.username : (userName ?? "Гость");
  let city = fallback;
  if (profile) {
    if (!profile.minecraftUuid) city = "Ожидает первого входа";
    else if (profile.cityState === "UNKNOWN") city = "Ожидаем данные города";
    else if (profile.city !== "") city = profile.city;
    else city = profile.cityState === "STALE" ? "Город не подтверждён" : "Без города";
  }
  return {
    id: userName ?? "",
    verified: userName !== null && error !== "denied",
    subtitle: userName ?? "",
    role: profile?.role ? roleLabel(profile.role) : "Без городской роли",
    joinedAt: profile ? new Date(profile.registeredAt).toLocaleDateString("ru-RU") : fallback,
    playtime: profile ? playtimeLabel(profile.playTicks) : fallback,
    displayName,
    initials: displayName.slice(0, 2).toUpperCase(),
    accountId: platformUserId,
    city,
    skinData: result?.skinData ?? null,
  };
}
