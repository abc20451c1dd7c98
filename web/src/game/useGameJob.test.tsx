import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { fakeClockPerTest } from "../test/clock";
import { installFakeHost, Refusal, settle, type FakeHost } from "../test/fakeHost";
import { EMPTY_UPDATE, IDLE_GAME, type GameStatus } from "./types";
import { useGameJob } from "./useGameJob";

function Probe() {
  const job = useGameJob();
  return (
    <div>
      <p data-testid="state">
        {job.game.state}|{job.game.message}|{job.update.phase}
      </p>
      <button onClick={() => void job.run("launch")}>launch</button>
      <button onClick={() => void job.run("check")}>check</button>
    </div>
  );
}

const status = (state: string, message = ""): GameStatus => ({ ...IDLE_GAME, state, message });
const shown = () => screen.getByTestId("state").textContent;
const { advance, setHidden } = fakeClockPerTest();

/** A host whose status commands answer at once with what the test sets. */
function answeringHost(initial: GameStatus = status("STOPPED")) {
  const host = installFakeHost();
  const state = { game: initial, update: EMPTY_UPDATE };
  host.respond("game_status", () => state.game).respond("update_status", () => state.update);
  return { host, state };
}

function statusCalls(host: FakeHost) {
  return host.count("game_status");
}

describe("game job polling", () => {
  it.each([
    ["idle", status("STOPPED"), false, 12_000],
    ["the game starting", status("STARTING"), false, 750],
    ["the window hidden while starting", status("STARTING"), true, 30_000],
    ["the window hidden while idle", status("STOPPED"), true, 30_000],
  ])("asks again after the period for %s", async (_case, game, isHidden, period) => {
    setHidden(isHidden);
    const { host } = answeringHost(game);
    render(<Probe />);
    await settle();
    expect(statusCalls(host)).toBe(1);
    await advance(period - 1);
    expect(statusCalls(host)).toBe(1);
    await advance(1);
    expect(statusCalls(host)).toBe(2);
  });

  it("showing the window refreshes at once and brings the fast period back", async () => {
    setHidden(true);
    const { host } = answeringHost(status("STARTING"));
    render(<Probe />);
    await settle();
    setHidden(false);
    await act(async () => {
      document.dispatchEvent(new Event("visibilitychange"));
    });
    await settle();
    expect(statusCalls(host)).toBe(2);
    await advance(750);
    expect(statusCalls(host)).toBe(3);
  });

  it("a slow refresh overtaken by a newer one changes nothing and starts no second timer", async () => {
    const host = installFakeHost();
    render(<Probe />);
    await settle();
    await act(async () => {
      window.dispatchEvent(new Event("focus"));
    });
    await host.release("game_status", status("RUNNING"), 1);
    await host.release("update_status", EMPTY_UPDATE, 1);
    expect(shown()).toBe("RUNNING||");
    await host.release("game_status", status("STOPPED", "old"));
    await host.release("update_status", { ...EMPTY_UPDATE, phase: "FAILED" });
    expect(shown()).toBe("RUNNING||");
    host.respond("game_status", status("RUNNING")).respond("update_status", EMPTY_UPDATE);
    await advance(36_000);
    expect(statusCalls(host)).toBe(2 + 3);
  });

  it("drops replies that arrive after unmounting and plans nothing more", async () => {
    const host = installFakeHost();
    const { unmount } = render(<Probe />);
    await settle();
    unmount();
    await host.release("game_status", status("RUNNING"));
    await host.release("update_status", EMPTY_UPDATE);
    await advance(60_000);
    expect(statusCalls(host)).toBe(1);
    expect(host.count("event.unlisten")).toBe(1);
  });

  it("a failing status command still plans the next refresh", async () => {
    const host = installFakeHost();
    host.respond("game_status", new Refusal("boom")).respond("update_status", new Refusal("boom"));
    render(<Probe />);
    await settle();
    await advance(12_000);
    expect(statusCalls(host)).toBe(2);
  });
});

describe("game job runs", () => {
  it("a refused start stays failed with the core's text although the polls say stopped", async () => {
    const { host, state } = answeringHost();
    host.respond("game_start", new Refusal("Сначала войдите в аккаунт Launcher"));
    render(<Probe />);
    await settle();
    fireEvent.click(screen.getByText("launch"));
    await settle();
    expect(shown()).toBe("FAILED|Сначала войдите в аккаунт Launcher|");
    await advance(12_000);
    expect(shown()).toBe("FAILED|Сначала войдите в аккаунт Launcher|");
    state.game = status("RUNNING");
    await advance(12_000);
    expect(shown()).toBe("RUNNING||");
  });

  it("a second press while the start is pending is ignored", async () => {
    const { host } = answeringHost();
    render(<Probe />);
    await settle();
    fireEvent.click(screen.getByText("launch"));
    fireEvent.click(screen.getByText("launch"));
    fireEvent.click(screen.getByText("check"));
    await settle();
    expect(host.count("game_start")).toBe(1);
    expect(host.count("game_prepare")).toBe(0);
  });

  it("a game-job event replaces the status at once, even while a check runs", async () => {
    const { host } = answeringHost();
    render(<Probe />);
    await settle();
    fireEvent.click(screen.getByText("check"));
    await settle();
    expect(shown()).toBe("STARTING|Проверка сборки|");
    await host.emit("game-job", status("FAILED", "Java не найдена"));
    expect(shown()).toMatch(/^FAILED\|Java не найдена\|/);
  });

  it("a check polls every 750 ms while it runs and ends idle with the final update", async () => {
    const { host, state } = answeringHost();
    render(<Probe />);
    await settle();
    fireEvent.click(screen.getByText("check"));
    await settle();
    const before = statusCalls(host);
    state.update = { ...EMPTY_UPDATE, phase: "DOWNLOADING" };
    await advance(750);
    expect(statusCalls(host)).toBe(before + 1);
    expect(shown()).toBe("STARTING|Проверка сборки|DOWNLOADING");
    state.update = { ...EMPTY_UPDATE, phase: "READY" };
    await host.release("game_prepare", state.update);
    expect(shown()).toBe("STOPPED||READY");
  });
});
