import { describe, expect, it, vi } from "vitest";
import { accountClient, openTelegramLink } from "./account/accountClient";
import { AccountErrorMessages } from "./account/accountError";
import { GameApi } from "./game/gameApi";
import { EMPTY_UPDATE, IDLE_GAME } from "./game/types";
import { DESKTOP_REQUIRED, hasHost, listen, subscribe, WINDOW_CONTROLS_REQUIRED, WindowApi } from "./host";
import { loadNews } from "./news/newsFeed";
import { loadServerStatus } from "./server/serverStatus";
import { deviceRequest } from "./session/deviceClient";
import { SessionStore } from "./session/sessionStore";
import { installFakeHost, settle } from "./test/fakeHost";

const link = "https://t.me/quelmarin_bot?start=" + "a".repeat(40);

async function failure(promise: Promise<unknown>): Promise<string> {
  try {
    await promise;
  } catch (error) {
    return error instanceof Error ? error.message : String(error);
  }
  throw new Error("expected a failure");
}

describe("outside the launcher", () => {
  it("tells the host is absent at each use, not once", () => {
    expect(hasHost()).toBe(false);
    installFakeHost();
    expect(hasHost()).toBe(true);
  });

  it.each([
    ["game status", () => GameApi.status(), IDLE_GAME],
    ["update status", () => GameApi.updateStatus(), EMPTY_UPDATE],
    ["game sign-out", () => GameApi.logout(), undefined],
    ["window state", () => WindowApi.isMaximized(), false],
    ["server status", () => loadServerStatus().then((s) => s.label), "Статус доступен в Launcher"],
    ["session restore", () => new SessionStore().restore(), null],
  ])("%s degrades to its initial value", async (_feature, run, expected) => {
    expect(await run()).toEqual(expected);
  });

  it.each([
    ["build check", () => GameApi.prepare(), DESKTOP_REQUIRED],
    ["game start", () => GameApi.start(), DESKTOP_REQUIRED],
    ["window buttons", () => WindowApi.run("minimize"), WINDOW_CONTROLS_REQUIRED],
    ["account request", () => accountClient.startPasswordReset("alice"), AccountErrorMessages.NOT_CONFIGURED],
    ["news", () => loadNews(), AccountErrorMessages.NOT_CONFIGURED],
    ["device approval", () => deviceRequest("begin", "alice", "x"), AccountErrorMessages.NATIVE_REQUIRED],
  ])("%s fails with its text", async (_feature, run, text) => {
    expect(await failure(run())).toBe(text);
  });

  it("resize notifications give an unsubscribe that does nothing", async () => {
    const unlisten = await WindowApi.onResize(() => {});
    await expect(unlisten()).resolves.toBeUndefined();
  });

  it("opens a messenger link in a new tab without opener and referrer", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await openTelegramLink(link);
    expect(open).toHaveBeenCalledWith(link, "_blank", "noopener,noreferrer");
    open.mockRestore();
  });
});

describe("inside the launcher", () => {
  it("passes the core's refusal text through unchanged", async () => {
    const host = installFakeHost();
    const run = failure(WindowApi.run("maximize"));
    await host.refuse("window.toggleMaximize", "Command window.toggleMaximize not allowed by ACL");
    expect(await run).toBe("Command window.toggleMaximize not allowed by ACL");
  });

  it("opens a messenger link through the core", async () => {
    const host = installFakeHost().respond("open_telegram", null);
    await openTelegramLink(link);
    expect(host.calls.at(-1)?.args).toEqual({ link });
  });

  it("a subscription ended before it resolves unsubscribes as soon as it does, and never fires", async () => {
    const host = installFakeHost();
    host.respond("event.listen", undefined);
    const seen: unknown[] = [];
    let releaseListen!: () => void;
    const held = new Promise<void>((resolve) => (releaseListen = resolve));
    const stop = subscribe(
      async (handler) => {
        await held;
        return listen("game-job", handler);
      },
      (payload) => seen.push(payload),
    );
    stop();
    releaseListen();
    await settle();
    expect(host.count("event.unlisten")).toBe(1);
    expect(host.listenerCount("game-job")).toBe(0);
    await host.emit("game-job", { state: "RUNNING" });
    expect(seen).toEqual([]);
  });
});
