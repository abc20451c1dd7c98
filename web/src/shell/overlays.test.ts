import { describe, expect, it } from "vitest";
import { NO_OVERLAYS, overlaysAfter, type OverlayAction, type Overlays } from "./overlays";

const open = (...names: (keyof Overlays)[]): Overlays =>
  Object.fromEntries(
    Object.keys(NO_OVERLAYS).map((name) => [name, names.includes(name as keyof Overlays)]),
  ) as unknown as Overlays;

describe("the shell's overlays", () => {
  it.each<[string, Overlays, OverlayAction, Overlays]>([
    ["opening one closes none", open("settings"), { type: "open", overlay: "job" }, open("settings", "job")],
    ["closing one leaves the others", open("settings", "job"), { type: "close", overlay: "settings" }, open("job")],
    [
      "a dialog sign-in closes both account dialogs, no greeting",
      open("signIn", "registration", "settings"),
      { type: "signedIn", restored: false },
      open("settings"),
    ],
    ["a restored session greets", NO_OVERLAYS, { type: "signedIn", restored: true }, open("greeting")],
    [
      "signing out closes the appearance dialog",
      open("appearance", "settings"),
      { type: "signedOut" },
      open("settings"),
    ],
    ["sign-in switches to registration", open("signIn"), { type: "switch", to: "registration" }, open("registration")],
    [
      "registration switches to sign-in",
      open("registration", "job"),
      { type: "switch", to: "signIn" },
      open("signIn", "job"),
    ],
    ["repair signed out asks for a sign-in", open("settings"), { type: "repair", signedIn: false }, open("signIn")],
    ["repair signed in shows the job", open("settings"), { type: "repair", signedIn: true }, open("job")],
  ])("%s", (_case, before, action, after) => {
    expect(overlaysAfter(before, action)).toEqual(after);
  });
});
