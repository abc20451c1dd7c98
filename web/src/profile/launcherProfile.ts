// The player profile the core fetches with the trusted device: every field is checked before the
// page shows any of it.
import { isDateString, isUuid } from "../account/checks";
import { call } from "../commands";

export interface City {
  name: string;
  role: string;
  colorRgb?: number | null;
  level: number;
  residents: number;
  plots: number;
  blocks: number;
}

export interface PlayerProfile {
  platformUserId?: string | null;
  username: string;
  registeredAt: string;
  minecraftUuid: string | null;
  city: string;
  role: string;
  cityState: "CURRENT" | "STALE" | "UNKNOWN";
  playTicks: number | null;
  about?: string | null;
  cityObservedAt?: string | null;
  statsObservedAt?: string | null;
  profileObservedAt?: string | null;
  onlineObservedAt?: string | null;
  nextRenameAt?: string | null;
  onlineState?: "ONLINE" | "OFFLINE" | "UNKNOWN" | null;
  cities?: City[] | null;
}

export interface LauncherProfile {
  profile: PlayerProfile;
  skinData: string | null;
}

export const PROFILE_UNAUTHORIZED = "PROFILE_UNAUTHORIZED";
export const INVALID_PROFILE = "Некорректные данные профиля";
export const INVALID_AVATAR = "Некорректный аватар";
const SKIN = /^data:image\/png;base64,[A-Za-z0-9+/=]+$/;

/** Text of at most `max` UTF-16 units without control characters. */
export function isBoundedText(value: unknown, max: number): value is string {
  // eslint-disable-next-line no-control-regex
  return typeof value === "string" && value.length <= max && !/[\u0000-\u001f]/.test(value);
}

export function isCount(value: unknown): value is number {
  return Number.isSafeInteger(value) && (value as number) >= 0;
}

const notBlank = (value: unknown, max: number) => isBoundedText(value, max) && value.trim() !== "";
const absentOr = (record: Record<string, unknown>, key: string, rule: (value: unknown) => boolean) =>
  record[key] === undefined || record[key] === null || rule(record[key]);

function isCity(value: unknown): boolean {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return false;
  const city = value as Record<string, unknown>;
  return (
    notBlank(city.name, 128) &&
    isBoundedText(city.role, 32) &&
    absentOr(city, "colorRgb", (v) => isCount(v) && (v as number) <= 0xffffff) &&
    isCount(city.level) &&
    isCount(city.residents) &&
    isCount(city.plots) &&
    isCount(city.blocks)
  );
}

function isProfile(value: unknown): value is PlayerProfile {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return false;
  const p = value as Record<string, unknown>;
  return (
    notBlank(p.username, 32) &&
    isDateString(p.registeredAt) &&
    "minecraftUuid" in p &&
    (p.minecraftUuid === null || isUuid(p.minecraftUuid)) &&
    isBoundedText(p.city, 128) &&
    isBoundedText(p.role, 32) &&
    (p.cityState === "CURRENT" || p.cityState === "STALE" || p.cityState === "UNKNOWN") &&
    "playTicks" in p &&
    (p.playTicks === null || isCount(p.playTicks)) &&
    absentOr(p, "about", (v) => isBoundedText(v, 180)) &&
    ["cityObservedAt", "statsObservedAt", "profileObservedAt", "onlineObservedAt", "nextRenameAt"].every((key) =>
      absentOr(p, key, isDateString),
    ) &&
    absentOr(p, "onlineState", (v) => v === "ONLINE" || v === "OFFLINE" || v === "UNKNOWN") &&
    absentOr(p, "cities", (v) => Array.isArray(v) && v.length <= 1000 && v.every(isCity))
  );
}

/** The reply checked: another account's profile is unauthorised, any broken field rejects it. */
export function checkLauncherProfile(reply: unknown, expectedId: string): LauncherProfile {
  const record = (reply !== null && typeof reply === "object" ? reply : {}) as Record<string, unknown>;
  const profile = record.profile as Record<string, unknown> | null | undefined;
  const owner = profile && typeof profile === "object" ? profile.platformUserId : undefined;
  if (owner !== undefined && owner !== null && (!isUuid(owner) || (expectedId !== "" && owner !== expectedId))) {
    throw new Error(PROFILE_UNAUTHORIZED);
  }
  if (!isProfile(profile)) throw new Error(INVALID_PROFILE);
  const skin = record.skinData;
  if (skin !== undefined && skin !== null && !(typeof skin === "string" && skin.length <= 175_000 && SKIN.test(skin))) {
    throw new Error(INVALID_AVATAR);
  }
  return reply as LauncherProfile;
}

/** Fetches the signed-in player's profile; the core's refusal text passes on unchanged. */
export async function loadLauncherProfile(expectedId: string): Promise<LauncherProfile> {
  return checkLauncherProfile(await call("launcher_profile"), expectedId);
}

const ROLES: Record<string, string> = {
  OWNER: "Глава города",
  ADMIN: "Заместитель",
  ENGINEER: "Инженер",
  TREASURER: "Казначей",
  BUILDER: "Строитель",
  RESIDENT: "Житель",
};

export function roleLabel(code: string): string {
  return Object.hasOwn(ROLES, code) ? ROLES[code] : "Не указана";
}

export function playtimeLabel(ticks: number | null | undefined): string {
  if (ticks === null || ticks === undefined) return "Ещё нет данных";
  const minutes = Math.floor(ticks / 1200);
  return minutes >= 60 ? `${Math.floor(minutes / 60)} ч ${minutes % 60} мин` : `${minutes} мин`;
}

/** A date and time as "13 дек. 2026 г., 14:05"; nothing gives the empty text. */
export function formatStamp(date: string | null | undefined): string {
  if (!date) return "";
  return new Date(date).toLocaleString("ru-RU", {
    day: "numeric",
    month: "short",
    year: "numeric",
    hour: "2-digit",
    minute: "2-digit",
  });
}
