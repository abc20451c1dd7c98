import { fireEvent, render, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { EMPTY_UPDATE, IDLE_GAME } from "../game/types";
import { SessionStore } from "../session/sessionStore";
import { NEWS_SEEN_KEY } from "../storage";
import { fakeClockPerTest } from "../test/clock";
import { HOLD, installFakeHost, Refusal, settle, type FakeHost } from "../test/fakeHost";
import { resetLauncherUpdateStart } from "../update/LauncherUpdatePanel";
import { AppShell, DEVICE_LOGOUT_FAILED, GAME_LOGOUT_FAILED, NEWS_UNAVAILABLE } from "./AppShell";
import { WINDOW_CHANGE_FAILED } from "./WindowControls";

const UUID = "0b6f2c3e-8d4a-4f1e-9a7b-2c5d6e7f8a9b";
const ACCOUNT = { status: "AUTHENTICATED", platformUserId: UUID, username: "alice" };
const ONLINE = { state: "online", label: "Онлайн", playersOnline: 3, playersMax: 100, ping: 42, message: "" };
const ok = (body: unknown) => ({ status: 200, body });
const { advance, setHidden } = fakeClockPerTest();

beforeEach(() => resetLauncherUpdateStart());

/** A host where every start-up command answers at once; `device` answers device requests. */
function startedHost(device: (operation: string) => unknown = () => ok(null)): FakeHost {
  return installFakeHost()
    .respond("window.isMaximized", false)
    .respond("launcher_build_info", { version: "0.1.23" })
    .respond("launcher_update_ready", null)
    .respond("launcher_update_check", { available: false, mandatory: false })
    .respond("game_status", IDLE_GAME)
    .respond("update_status", EMPTY_UPDATE)
    .respond("launcher_news", [])
    .respond("server_status", ONLINE)
    .respond("launcher_settings", {
      disabledMods: [],
      memoryGb: 6,
      width: 1280,
      height: 720,
      hideAfterLaunch: false,
      autoStart: true,
      diagnosticsEnabled: true,
    })
    .respond("device_request", (args: Record<string, unknown>) => device(String(args.operation)));
}

async function renderShell(session = new SessionStore()) {
  const view = render(<AppShell session={session} />);
  await settle();
  return view;
}

describe("start-up", () => {
  it("issues its calls in order, the update chain one after another", async () => {
    const host = installFakeHost();
    await renderShell();
    expect(host.names()).toEqual([
      "window.isMaximized",
      "event.listen",
      "launcher_build_info",
      "game_status",
      "update_status",
      "event.listen",
      "launcher_news",
      "server_status",
      "device_request",
    ]);
    expect(host.calls[1].args).toEqual({ event: "host:window-resized" });
    expect(host.calls[5].args).toEqual({ event: "game-job" });
    expect(host.calls[8].args).toEqual({ operation: "restore" });
    await host.release("launcher_build_info", {});
    expect(host.names().at(-1)).toBe("launcher_update_ready");
    await host.release("launcher_update_ready", null);
    expect(host.names().at(-1)).toBe("launcher_update_check");
  });

  it("drops every late reply after unmounting and plans no further call", async () => {
    const host = installFakeHost();
    const { unmount } = await renderShell();
    unmount();
    await host.release("server_status", ONLINE);
    await host.release("launcher_news", []);
    await host.release("device_request", ok(ACCOUNT));
    await advance(120_000);
    expect(host.count("server_status")).toBe(1);
    expect(host.count("game_status")).toBe(1);
  });

  it("a restored session signs in", async () => {
    startedHost(() => ok(ACCOUNT));
    await renderShell();
    expect(screen.getByText("Профиль QUELMARIN")).toBeTruthy();
  });

  it("a failing restore leaves the page signed out without a message", async () => {
    startedHost(() => new Refusal("Backend unreachable"));
    await renderShell();
    expect(screen.queryByText("Профиль QUELMARIN")).toBeNull();
    expect(screen.getByText("Создать аккаунт")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("server status poll", () => {
  it("asks every 15 s, and 60 s when the window is hidden at scheduling time", async () => {
    const host = startedHost();
    await renderShell();
    expect(screen.getByText("Онлайн")).toBeTruthy();
    await advance(15_000);
    expect(host.count("server_status")).toBe(2);
    setHidden(true);
    await advance(15_000);
    expect(host.count("server_status")).toBe(3);
    setHidden(false);
    await advance(59_999);
    expect(host.count("server_status")).toBe(3);
    await advance(1);
    expect(host.count("server_status")).toBe(4);
  });

  it("never has two calls in flight", async () => {
    const host = startedHost();
    host.respond("server_status", HOLD);
    await renderShell();
    expect(screen.getByText("Проверяем сервер…")).toBeTruthy();
    await advance(120_000);
    expect(host.count("server_status")).toBe(1);
    await host.release("server_status", { ...ONLINE, label: "Оффлайн", state: "offline" });
    expect(screen.getByText("Оффлайн")).toBeTruthy();
  });

  it("a failing status shows the unknown status", async () => {
    startedHost().respond("server_status", new Refusal("Status API down"));
    await renderShell();
    expect(screen.getByText("Нет связи с сервером")).toBeTruthy();
    expect(screen.getByText("Игроки: нет данных")).toBeTruthy();
  });
});

describe("news", () => {
  it("a failed load shows the fixed text and a retry loads again", async () => {
    const host = startedHost().respond("launcher_news", new Refusal("Backend unreachable"));
    await renderShell();
    expect(screen.getByText(NEWS_UNAVAILABLE)).toBeTruthy();
    fireEvent.click(screen.getByText("Повторить"));
    await settle();
    expect(host.count("launcher_news")).toBe(2);
  });
});

describe("the post dialog", () => {
  const RELEASE = {
    id: "00000000-0000-4000-8000-000000000001",
    title: "Сезон",
    body: "",
    publishedAt: "2026-12-10T10:00:00Z",
    hasPhoto: false,
    releaseVersion: "1.2.3",
  };
  const ORDINARY = {
    ...RELEASE,
    id: "00000000-0000-4000-8000-000000000002",
    title: "Ярмарка",
    publishedAt: "2026-12-11T10:00:00Z",
    releaseVersion: null,
  };

  it.each([
    ["an ordinary post leaves nothing stored", ORDINARY, null],
    ["a release post is stored as seen", RELEASE, RELEASE.id],
  ])("closing %s", async (_case, post, stored) => {
    HTMLDialogElement.prototype.showModal = function (this: HTMLDialogElement) {
      this.setAttribute("open", "");
    };
    HTMLDialogElement.prototype.close = function (this: HTMLDialogElement) {
      this.removeAttribute("open");
    };
    startedHost().respond("launcher_news", [RELEASE, ORDINARY]);
    await renderShell();
    fireEvent.click(screen.getByRole("button", { name: post.title }));
    fireEvent.click(screen.getByRole("button", { name: "Понятно, закрыть" }));
    await settle();
    expect(document.querySelector("dialog")?.hasAttribute("open")).toBe(false);
    expect(window.localStorage.getItem(NEWS_SEEN_KEY)).toBe(stored);
  });
});

describe("account dialogs", () => {
  it("«Создать аккаунт» opens the registration with the focus on its login field", async () => {
    startedHost();
    await renderShell();
    fireEvent.click(screen.getByText("Создать аккаунт"));
    await settle();
    expect(document.activeElement).toBe(screen.getByPlaceholderText("3–32 символа, начиная с буквы"));
  });
});

describe("launch action", () => {
  it("signed out, the launch bar's button opens the sign-in dialog and starts no command", async () => {
    const host = startedHost();
    await renderShell();
    fireEvent.click(within(document.querySelector("footer.launchbar") as HTMLElement).getByText("Войти"));
    await settle();
    expect(document.querySelector(".modal-layer")?.className).toBe("modal-layer is-open");
    expect(host.count("game_start") + host.count("game_prepare")).toBe(0);
  });

  it("with a mandatory launcher update the drawer's retry checks the build", async () => {
    const host = startedHost(() => ok(ACCOUNT))
      .respond("launcher_update_check", { available: true, mandatory: true, automatic: false })
      .respond("game_status", { ...IDLE_GAME, state: "FAILED", message: "Сборка повреждена" })
      .respond("game_prepare", HOLD);
    await renderShell();
    expect(screen.getByText("Проверка не завершена")).toBeTruthy();
    fireEvent.click(screen.getByText("Подробности"));
    const drawer = screen.getByRole("dialog", { name: "Обновление игровой сборки" });
    fireEvent.click(within(drawer).getByText("Повторить проверку сборки"));
    await settle();
    expect([host.count("game_prepare"), host.count("game_start")]).toEqual([1, 0]);
  });

  it("the repair row while signed out closes the settings and opens the sign-in dialog", async () => {
    startedHost();
    await renderShell();
    fireEvent.click(document.querySelector(".companion-settings")!);
    await settle();
    fireEvent.click(screen.getByText("Полная проверка и восстановление"));
    expect(document.querySelector(".settings-panel")?.className).toBe("settings-panel");
    expect(document.querySelector(".modal-layer")?.className).toBe("modal-layer is-open");
  });
});

describe("sign-out", () => {
  it.each([
    ["game_logout", true, GAME_LOGOUT_FAILED],
    ["device logout", false, DEVICE_LOGOUT_FAILED],
  ])("a failing %s leaves signed in: %s, with its text", async (failing, stillSignedIn, text) => {
    const host = startedHost((operation) =>
      operation === "logout" ? new Refusal("Backend unreachable") : ok(ACCOUNT),
    );
    host.respond("game_logout", failing === "game_logout" ? new Refusal("Game is running") : null);
    await renderShell();
    fireEvent.click(screen.getByText("Профиль QUELMARIN"));
    fireEvent.click(screen.getByText("Выйти из аккаунта"));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe(text);
    expect(screen.queryByText("Профиль QUELMARIN") !== null).toBe(stillSignedIn);
    expect(document.querySelector(".companion-guest") !== null).toBe(!stillSignedIn);
  });
});

describe("window buttons", () => {
  it("are disabled outside the launcher", async () => {
    await renderShell();
    for (const name of ["Скрыть в трей", "Свернуть", "Развернуть", "Закрыть"]) {
      expect((screen.getByRole("button", { name }) as HTMLButtonElement).disabled).toBe(true);
    }
    expect(screen.getByText("Статус доступен в Launcher")).toBeTruthy();
  });

  it("maximise toggles and reads the state back; a resize is picked up", async () => {
    const host = startedHost().respond("window.toggleMaximize", null);
    await renderShell();
    host.respond("window.isMaximized", true);
    fireEvent.click(screen.getByRole("button", { name: "Развернуть" }));
    await settle();
    expect(screen.getByRole("button", { name: "Восстановить" }).getAttribute("aria-pressed")).toBe("true");
    host.respond("window.isMaximized", false);
    await host.resize();
    await settle();
    expect(screen.getByRole("button", { name: "Развернуть" })).toBeTruthy();
  });

  it("a refused operation shows the fixed text", async () => {
    startedHost().respond("window.minimize", new Refusal("Command window.minimize not allowed by ACL"));
    await renderShell();
    fireEvent.click(screen.getByRole("button", { name: "Свернуть" }));
    await settle();
    expect(screen.getByRole("alert").textContent).toBe(WINDOW_CHANGE_FAILED);
  });
});

describe("navigation", () => {
  it("marks the current page and moves the marker row", async () => {
    startedHost();
    await renderShell();
    const nav = screen.getByRole("navigation", { name: "Основная навигация" });
    fireEvent.click(within(nav).getByText("О сервере"));
    expect(nav.style.getPropertyValue("--active-row")).toBe("3");
    expect(within(nav).getByText("О сервере").closest("button")?.getAttribute("aria-current")).toBe("page");
    expect(document.querySelector(".companion-breadcrumb strong")?.textContent).toBe("О сервере");
  });
});
