import { afterEach, describe, expect, it, vi } from "vitest";
import { MOTION_KEY, PROFILE_LOOK_PREFIX } from "../storage";
import { resolveAppearance } from "./appearance";

const ID = "0b6f2c3e-8d4a-4f1e-9a7b-2c5d6e7f8a9b";

afterEach(() => vi.restoreAllMocks());

describe("motion and accent", () => {
  it.each([
    ["minimal", { minimal: false }, ID, "minimal"],
    ["normal", { minimal: true }, ID, "normal"],
    ["something else", { minimal: true }, ID, "normal"],
    [null, { minimal: true }, ID, "minimal"],
    [null, { minimal: false }, ID, "normal"],
    [null, { minimal: true }, null, "normal"],
  ])("motion key %j with the look %o of %s gives %s", (key, look, account, motion) => {
    if (key !== null) window.localStorage.setItem(MOTION_KEY, key);
    window.localStorage.setItem(PROFILE_LOOK_PREFIX + ID, JSON.stringify(look));
    expect(resolveAppearance(account).motion).toBe(motion);
  });

  it.each([
    [{ colour: "#708eb5" }, "#708eb5"],
    [{ colour: "#123456" }, "#b58b60"],
    ["not json", "#b58b60"],
  ])("the stored look %j gives the accent %s", (stored, accent) => {
    window.localStorage.setItem(PROFILE_LOOK_PREFIX + ID, typeof stored === "string" ? stored : JSON.stringify(stored));
    expect(resolveAppearance(ID).accent).toBe(accent);
  });

  it("storage that fails gives normal motion and the default accent", () => {
    vi.spyOn(Storage.prototype, "getItem").mockImplementation(() => {
      throw new Error("SecurityError");
    });
    expect(resolveAppearance(ID)).toEqual({ motion: "normal", accent: "#b58b60" });
  });
});
