// The page's local-storage keys and their access. Storage can be missing or full: writes and
// removals never throw (a write says whether it held), while a read throws when storage itself
// fails, so that each caller decides whether that failure matters.

export const MOTION_KEY = "quelmarin.motion";
export const PROFILE_LOOK_PREFIX = "quelmarin.profile-look.v1:";
export const REMEMBERED_USERNAME_KEY = "pelvan-server-launcher.remembered-username";
export const NEWS_SEEN_KEY = "quelmarin.news.seen.v1";
export const LEGACY_KEYS = ["quelmarin.mock-user", "pelvan-server-launcher.mock-session"] as const;

/** The stored text, null when absent; throws when storage itself fails. */
export function readKey(key: string): string | null {
  return window.localStorage.getItem(key);
}

/** False when the write failed. */
export function writeKey(key: string, value: string): boolean {
  try {
    window.localStorage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

export function removeKey(key: string): void {
  try {
    window.localStorage.removeItem(key);
  } catch {
    // Nothing depends on the removal succeeding.
  }
}

export function removeLegacyKeys(): void {
  for (const key of LEGACY_KEYS) {
    for (const storage of ["localStorage", "sessionStorage"] as const) {
      try {
        window[storage].removeItem(key);
      } catch {
        // Leftovers of earlier versions are harmless.
      }
    }
  }
}
