import { fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { PROFILE_LOOK_PREFIX } from "../storage";
import { APPEARANCE_EVENT, applyAppearance } from "./appearance";
import { AppearanceModal, LOOK_SAVE_FAILED } from "./AppearanceModal";
import { readProfileLook } from "./profileLook";
import { WelcomeIntro } from "./WelcomeIntro";

const ID = "0b6f2c3e-8d4a-4f1e-9a7b-2c5d6e7f8a9b";
afterEach(() => vi.restoreAllMocks());

describe("readProfileLook", () => {
  it.each([
    ["no stored text", null, { colour: "#b58b60", bio: "", interests: "", minimal: false }],
    ["text that is not JSON", "{", { colour: "#b58b60", bio: "", interests: "", minimal: false }],
    [
      "a colour in capitals",
      JSON.stringify({ colour: "#708EB5" }),
      { colour: "#b58b60", bio: "", interests: "", minimal: false },
    ],
    [
      "a known colour",
      JSON.stringify({ colour: "#a783af" }),
      { colour: "#a783af", bio: "", interests: "", minimal: false },
    ],
    [
      "minimal as text",
      JSON.stringify({ minimal: "true" }),
      { colour: "#b58b60", bio: "", interests: "", minimal: false },
    ],
    [
      "a bio of 200 units",
      JSON.stringify({ bio: "б".repeat(200), interests: "и".repeat(90), minimal: true }),
      { colour: "#b58b60", bio: "б".repeat(120), interests: "и".repeat(80), minimal: true },
    ],
  ])("%s", (_case, stored, look) => {
    if (stored !== null) window.localStorage.setItem(PROFILE_LOOK_PREFIX + ID, stored);
    expect(readProfileLook(ID)).toEqual(look);
  });

  it("without an account gives the default look", () => {
    window.localStorage.setItem(PROFILE_LOOK_PREFIX + ID, JSON.stringify({ colour: "#a783af" }));
    expect(readProfileLook(null).colour).toBe("#b58b60");
  });
});

describe("the appearance dialog", () => {
  it("saving writes the four keys with only the colour changed and applies the accent at once", () => {
    window.localStorage.setItem(PROFILE_LOOK_PREFIX + ID, JSON.stringify({ bio: "б".repeat(200), minimal: true }));
    const apply = () => applyAppearance(ID);
    window.addEventListener(APPEARANCE_EVENT, apply);
    const onClose = vi.fn();
    render(<AppearanceModal open account={ID} onClose={onClose} />);
    fireEvent.change(screen.getByLabelText("Цвет обложки"), { target: { value: "#719b87" } });
    fireEvent.click(screen.getByRole("button", { name: "Сохранить изменения" }));
    window.removeEventListener(APPEARANCE_EVENT, apply);
    expect(window.localStorage.getItem(PROFILE_LOOK_PREFIX + ID)).toBe(
      JSON.stringify({ colour: "#719b87", bio: "б".repeat(120), interests: "", minimal: true }),
    );
    expect(document.documentElement.style.getPropertyValue("--profile-accent")).toBe("#719b87");
    expect(onClose).toHaveBeenCalled();
  });

  it("a failed write shows the fixed text and stays open", () => {
    vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    const onClose = vi.fn();
    render(<AppearanceModal open account={ID} onClose={onClose} />);
    fireEvent.click(screen.getByRole("button", { name: "Сохранить изменения" }));
    expect(screen.getByRole("alert").textContent).toBe(LOOK_SAVE_FAILED);
    expect(onClose).not.toHaveBeenCalled();
  });
});

describe("the greeting", () => {
  function modalDialogs() {
    HTMLDialogElement.prototype.showModal = function (this: HTMLDialogElement) {
      this.setAttribute("open", "");
    };
    HTMLDialogElement.prototype.close = function (this: HTMLDialogElement) {
      this.removeAttribute("open");
    };
  }
  const reduced = (matches: boolean) =>
    vi.spyOn(window, "matchMedia").mockReturnValue({
      matches,
      addEventListener: () => {},
      removeEventListener: () => {},
    } as unknown as MediaQueryList);

  it.each([
    ["reduced motion", true, "normal"],
    ["minimal motion", false, "minimal"],
  ])("under %s it ends at once and never opens", (_case, systemReduced, motion) => {
    modalDialogs();
    window.matchMedia = (() => ({}) as MediaQueryList) as typeof window.matchMedia;
    reduced(systemReduced);
    document.documentElement.setAttribute("data-motion", motion);
    const onDismiss = vi.fn();
    render(<WelcomeIntro username="steve" skin={null} onDismiss={onDismiss} />);
    expect(onDismiss).toHaveBeenCalledWith(false);
    expect(document.querySelector("dialog[open]")).toBeNull();
  });

  it("otherwise ends itself after 1.5 s, or at once on a click", () => {
    vi.useFakeTimers();
    modalDialogs();
    window.matchMedia = (() => ({}) as MediaQueryList) as typeof window.matchMedia;
    reduced(false);
    document.documentElement.setAttribute("data-motion", "normal");
    const onDismiss = vi.fn();
    const view = render(<WelcomeIntro username="steve" skin={null} onDismiss={onDismiss} />);
    expect(screen.getByRole("dialog", { name: "Добро пожаловать, steve" })).toBeTruthy();
    vi.advanceTimersByTime(1499);
    expect(onDismiss).not.toHaveBeenCalled();
    vi.advanceTimersByTime(1);
    expect(onDismiss).toHaveBeenCalledTimes(1);
    view.unmount();
    render(<WelcomeIntro username="steve" skin={null} onDismiss={onDismiss} />);
    fireEvent.click(screen.getByRole("dialog"));
    expect(onDismiss).toHaveBeenCalledTimes(2);
    vi.useRealTimers();
  });
});
