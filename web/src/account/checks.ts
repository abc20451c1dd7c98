// Shared checks of texts that come from the core or the backend. None of them throws.

declare const __QM_TELEGRAM_HOST__: string;

/** The messenger's short-link host, the same one the core's link opener accepts. */
export const TELEGRAM_HOST: string = __QM_TELEGRAM_HOST__;

export function isUuid(value: unknown): value is string {
  return typeof value === "string" && /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i.test(value);
}

export function isDateString(value: unknown): value is string {
  return typeof value === "string" && Number.isFinite(Date.parse(value));
}

/** The "start" value of a messenger deep link, or null when the text is not such a link. */
export function deepLinkStart(value: unknown): string | null {
  if (typeof value !== "string") return null;
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return null;
  }
  if (url.protocol !== "https:" || url.hostname !== TELEGRAM_HOST || url.port !== "") return null;
  if (url.username !== "" || url.password !== "") return null;
  // An empty fragment ("#") serialises as such, so the href tells it apart from none.
  if (url.href.includes("#")) return null;
  if (!/^\/[A-Za-z0-9_]{5,32}$/.test(url.pathname)) return null;
  const query = /^\?start=([A-Za-z0-9_-]{32,64})$/.exec(url.search);
  return query ? query[1] : null;
}

export function isTelegramDeepLink(value: unknown): value is string {
  return deepLinkStart(value) !== null;
}

export const TOKEN_43 = /^[A-Za-z0-9_-]{43}$/;
