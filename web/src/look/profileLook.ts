import { PROFILE_LOOK_PREFIX, readKey } from "../storage";

export const COVER_COLOURS = ["#b58b60", "#719b87", "#708eb5", "#a783af"] as const;
export const DEFAULT_COLOUR = COVER_COLOURS[0];

export interface ProfileLook {
  colour: string;
  bio: string;
  interests: string;
  minimal: boolean;
}

export const DEFAULT_LOOK: ProfileLook = { colour: DEFAULT_COLOUR, bio: "", interests: "", minimal: false };

/** The look this computer keeps for an account; the default look when none or unreadable. */
export function readProfileLook(platformUserId: string | null | undefined): ProfileLook {
  if (!platformUserId) return DEFAULT_LOOK;
  try {
    const stored: unknown = JSON.parse(readKey(PROFILE_LOOK_PREFIX + platformUserId) ?? "{}");
    const value = (stored && typeof stored === "object" ? stored : {}) as Record<string, unknown>;
    return {
      colour: COVER_COLOURS.find((c) => c === value.colour) ?? DEFAULT_COLOUR,
      bio: typeof value.bio === "string" ? value.bio.slice(0, 120) : "",
      interests: typeof value.interests === "string" ? value.interests.slice(0, 80) : "",
      minimal: value.minimal === true,
    };
  } catch {
    return DEFAULT_LOOK;
  }
}
