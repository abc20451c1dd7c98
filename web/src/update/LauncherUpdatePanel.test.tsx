import { act, fireEvent, render, screen } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { fakeClockPerTest } from "../test/clock";
import { HOLD, installFakeHost, Refusal, settle, type FakeHost } from "../test/fakeHost";
import { LauncherUpdatePanel, resetLauncherUpdateStart } from "./LauncherUpdatePanel";

const { advance } = fakeClockPerTest();
beforeEach(() => resetLauncherUpdateStart());

const MANDATORY = { available: true, mandatory: true, automatic: true };
const status = (state: string) => ({ state, pid: null, message: "", logPath: null });

function host(check: unknown, game: unknown = status("STOPPED")): FakeHost {
  return installFakeHost()
    .respond("launcher_build_info", { version: "0.1.23", buildId: "b", api: "x", gameTls: "y" })
    .respond("launcher_update_ready", null)
    .respond("launcher_update_check", check)
    .respond("launcher_update_download", "ok")
    .respond("game_status", game)
    .respond("launcher_update_install", HOLD);
}

async function mount(onRequired = vi.fn()) {
  const view = render(<LauncherUpdatePanel onRequired={onRequired} />);
  await settle();
  return { ...view, onRequired };
}

const summary = () => document.querySelector(".launcher-update__summary");

describe("the start sequence", () => {
  it("outside the launcher draws nothing and calls nothing", async () => {
    const fake = host({ available: false, mandatory: false });
    window.__QM_IN_HOST__ = false;
    await mount();
    expect(document.querySelector(".launcher-update")).toBeNull();
    expect(fake.calls).toEqual([]);
  });

  it("a failing build information keeps the panel hidden and checks nothing", async () => {
    const fake = host({ available: false, mandatory: false }).respond("launcher_build_info", new Refusal("x"));
    await mount();
    expect(document.querySelector(".launcher-update")).toBeNull();
    expect(fake.names()).toEqual(["launcher_build_info"]);
  });

  it("a failing confirmation expands with its text and checks nothing", async () => {
    const fake = host({ available: false, mandatory: false }).respond("launcher_update_ready", new Refusal("x"));
    await mount();
    expect(screen.getByRole("status").textContent).toBe("Не удалось подтвердить обновление; рабочая версия сохранена");
    expect(fake.count("launcher_update_check")).toBe(0);
  });

  it("nothing new: required false, the body stays collapsed", async () => {
    host({ available: false, mandatory: false });
    const { onRequired } = await mount();
    expect(onRequired).toHaveBeenLastCalledWith(false);
    expect(summary()?.getAttribute("aria-expanded")).toBe("false");
    fireEvent.click(summary()!);
    expect(screen.getByRole("status").textContent).toBe("У вас последняя версия.");
  });

  it("a manual update expands and downloads nothing until the retry", async () => {
    const fake = host({ available: true, mandatory: false, automatic: false });
    await mount();
    expect(screen.getByRole("status").textContent).toBe("Доступна новая версия лаунчера.");
    expect(fake.count("launcher_update_download")).toBe(0);
    fireEvent.click(screen.getByRole("button", { name: "Повторить автообновление" }));
    await settle();
    expect(fake.count("launcher_update_download")).toBe(1);
  });

  // The check's answer opens the panel; a press on the summary that lands after that answer but
  // before the page has drawn it acts on the panel the player sees, which is still closed.
  it("a press on the closed summary as the update is found leaves the download in view", async () => {
    const fake = host(MANDATORY).respond("launcher_update_check", HOLD).respond("launcher_update_download", HOLD);
    await mount();
    expect(summary()?.getAttribute("aria-expanded")).toBe("false");
    await act(async () => {
      fake.pending("launcher_update_check")[0].resolve(MANDATORY);
      for (let i = 0; i < 10; i++) await Promise.resolve();
      expect(fake.count("launcher_update_download")).toBe(1);
      fireEvent.click(summary()!);
    });
    expect(summary()?.getAttribute("aria-expanded")).toBe("true");
    expect(screen.getByRole("status").textContent).toBe("Автообновление: скачиваем и проверяем Launcher…");
  });

  it("runs once per page life however often the panel mounts", async () => {
    const fake = host({ available: false, mandatory: false });
    const first = await mount();
    first.unmount();
    await mount();
    expect(fake.count("launcher_build_info")).toBe(1);
  });
});

describe("installing", () => {
  it("a mandatory update found while the game runs waits and installs on the first tick after it stops", async () => {
    let running = 2;
    const fake = host(MANDATORY, () => status(running-- > 0 ? "RUNNING" : "STOPPED"));
    const { onRequired } = await mount();
    expect(onRequired).toHaveBeenLastCalledWith(true);
    const primary = screen.getByRole("button", { name: "Ожидаем выхода из игры" }) as HTMLButtonElement;
    expect(primary.disabled).toBe(true);
    expect(fake.count("launcher_update_download")).toBe(1);
    await advance(2000);
    expect(fake.count("launcher_update_install")).toBe(0);
    await advance(2000);
    expect(fake.count("launcher_update_install")).toBe(1);
    expect(fake.count("launcher_update_download")).toBe(1);
    await advance(10_000);
    expect(fake.count("launcher_update_install")).toBe(1);
  });

  it("after a failed install the retry skips the download and the launch stays refused", async () => {
    const fake = host(MANDATORY).respond("launcher_update_install", new Refusal("helper failed"));
    const { onRequired } = await mount();
    expect(screen.getByRole("status").textContent).toBe("Не удалось установить обновление. Попробуйте ещё раз.");
    expect(onRequired).toHaveBeenLastCalledWith(true);
    fireEvent.click(screen.getByRole("button", { name: "Повторить установку" }));
    await settle();
    expect(fake.count("launcher_update_download")).toBe(1);
    expect(fake.count("launcher_update_install")).toBe(2);
  });

  it("a slow game status spanning several ticks and presses never runs two installs at once", async () => {
    const fake = host(MANDATORY, status("RUNNING"));
    await mount();
    fake.respond("game_status", HOLD);
    await advance(2000);
    await advance(6000);
    fireEvent.click(screen.getByRole("button", { name: "Ожидаем выхода из игры" }));
    expect(fake.pending("game_status")).toHaveLength(1);
    await fake.release("game_status", status("STOPPED"));
    expect(fake.count("launcher_update_install")).toBe(1);
  });

  it("a failing game status while waiting stops the timer and shows the install failure", async () => {
    const fake = host(MANDATORY, status("RUNNING"));
    await mount();
    fake.respond("game_status", new Refusal("x"));
    await advance(2000);
    expect(screen.getByRole("status").textContent).toBe("Не удалось установить обновление. Попробуйте ещё раз.");
    const asked = fake.count("game_status");
    await advance(10_000);
    expect(fake.count("game_status")).toBe(asked);
  });
});
