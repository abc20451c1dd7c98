import { MOTION_KEY, readKey } from "../storage";
import { DEFAULT_COLOUR, readProfileLook } from "./profileLook";

export const APPEARANCE_EVENT = "profile-appearance";

export type Motion = "normal" | "minimal";

/** The motion mode and accent for the signed-in account (or none); storage failures give the defaults. */
export function resolveAppearance(platformUserId: string | null): { motion: Motion; accent: string } {
  try {
    const look = readProfileLook(platformUserId);
    const stored = readKey(MOTION_KEY);
    const minimal = stored === null ? look.minimal : stored === "minimal";
    return { motion: minimal ? "minimal" : "normal", accent: look.colour };
  } catch {
    return { motion: "normal", accent: DEFAULT_COLOUR };
  }
}

export function applyAppearance(platformUserId: string | null): void {
  const { motion, accent } = resolveAppearance(platformUserId);
  const root = document.documentElement;
  root.setAttribute("data-motion", motion);
  root.style.setProperty("--profile-accent", accent);
}
