// The launch from a click: the update's progress in the launch bar and the drawer, the game
// started by the real core (the fake game), the pushed game-job status, and a refusal's text.
import assert from "node:assert/strict";
import { test } from "node:test";
import { LAUNCH_PATIENCE, openLauncher, refusedStart, requestsTo, signIn, until } from "./harness.mjs";
import { screenChecker } from "./screens.mjs";

const CAPABILITY_PATH = "/api/auth/devices/6f1d2c3b-4a59-4e8f-9a0b-1c2d3e4f5a6b/game-session-capability";
const TELEMETRY_PATH = "/api/auth/devices/6f1d2c3b-4a59-4e8f-9a0b-1c2d3e4f5a6b/telemetry";

test("a click updates the game, starts it and shows the core's final status", async () => {
  const launcher = await openLauncher();
  const { page, host } = launcher;
  try {
    await signIn(launcher);
    // What the core pushes, as the page receives it.
    await page.evaluate(async () => {
      window.__jobEvents = [];
      await window.__QM_HOST__.listen("game-job", (payload) => window.__jobEvents.push(payload));
    });

    const bar = page.locator("footer.launchbar");
    await bar.getByRole("button", { name: "Играть" }).click();
    // One release file is held back by the backend: the download stands part-way.
    await bar.getByRole("status").filter({ hasText: "Загрузка" }).waitFor();
    // The free file arrives first; wait until its bytes show (the held-back one keeps it partial).
    await page.waitForFunction(() => {
      const leaves = [...document.querySelectorAll("footer.launchbar *")].filter(
        (element) => element.children.length === 0,
      );
      const text = leaves.map((element) => element.textContent).find((t) => /^\d+\.\d МБ \/ \d+\.\d МБ$/.test(t));
      if (!text) return false;
      const [done, total] = text.match(/\d+\.\d/g).map(Number);
      return done > 0 && done < total;
    });
    const shown = await bar.getByText(/МБ \/ /).textContent();
    const [done, total] = shown.match(/\d+\.\d/g).map(Number);
    assert.ok(done > 0 && done < total, `part of the download shows: ${shown}`);
    assert.equal(await bar.getByRole("button", { name: "Загрузка" }).isDisabled(), true);

    await bar.getByRole("button", { name: "Подробности" }).click();
    const drawer = page.getByRole("dialog", { name: "Обновление игровой сборки" });
    const meter = drawer.getByRole("progressbar", { name: "Прогресс текущего этапа" });
    await meter.waitFor();
    const value = Number(await meter.getAttribute("aria-valuenow"));
    assert.ok(value > 0 && value < 100, `the drawer's meter stands part-way: ${value}`);
    assert.equal(await drawer.locator('[aria-current="step"]').textContent(), "2 · Загрузка");
    const faults = [];
    await screenChecker(page, faults)("progress-drawer", { root: ".job-drawer", focus: false });
    assert.deepEqual(faults, []);
    await drawer.getByRole("button", { name: "Скрыть" }).click();
    await drawer.waitFor({ state: "detached" });

    await host.post("/release-downloads");
    await bar.getByRole("status").filter({ hasText: "Minecraft запущен" }).waitFor(LAUNCH_PATIENCE);
    await bar.getByRole("button", { name: "Игра запущена" }).waitFor();
    // The page's status poll may show the running game before the pushed event has arrived.
    const events = await until(async () => {
      const pushed = await page.evaluate(() => window.__jobEvents);
      return pushed.length > 0 && pushed;
    }, "the pushed game-job event");
    assert.equal(events.length, 1);
    assert.equal(events[0].state, "RUNNING");
    assert.equal(events[0].message, "Minecraft запущен");
    assert.equal(requestsTo(await host.state(), "POST", CAPABILITY_PATH).length, 1);

    // The game ends; the page learns it from its status poll and offers the next start.
    await host.post("/finish-game");
    await bar.getByRole("button", { name: "Играть" }).waitFor();
    assert.equal(await bar.getByRole("button", { name: "Играть" }).isEnabled(), true);

    // The launch's telemetry reaches the backend through the core's upload worker, every step
    // once, in batches the backend settled.
    const uploaded = async () =>
      requestsTo(await host.state(), "POST", TELEMETRY_PATH).flatMap((r) => JSON.parse(r.body).events);
    await until(async () => (await uploaded()).length === 5, "the launch's five events");
    assert.deepEqual((await uploaded()).map((event) => event.type).sort(), [
      "AUTH_READY",
      "LAUNCH_CLICK",
      "PROCESS_EXIT",
      "PROCESS_START",
      "UPDATE_READY",
    ]);
  } finally {
    await launcher.finish();
  }
});

test("a start the core refuses shows the core's own text", async () => {
  const launcher = await openLauncher();
  const { page, host } = launcher;
  try {
    // The core no longer holds the account the page still shows.
    await refusedStart(launcher);
    const bar = page.locator("footer.launchbar");
    await bar.getByText("Сначала войдите в аккаунт Launcher", { exact: true }).waitFor();
    await bar.getByRole("button", { name: "Повторить запуск" }).waitFor();
    const state = await host.state();
    assert.equal(requestsTo(state, "POST", CAPABILITY_PATH).length, 0, "nothing was started");
  } finally {
    await launcher.finish();
  }
});
