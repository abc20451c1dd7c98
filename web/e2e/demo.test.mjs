// The road of scripts/run: its demo backend, the launcher configuration that backend writes, the
// real core behind the real page. The test only does what a newcomer does with what the terminal
// shows; the demo backend has no endpoint for tests, only the file that lets its held-back
// download go.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import { test } from "node:test";
import { LAUNCH_PATIENCE, cleanEnvironment, ending, openLauncher, required, shoot, signOut, until } from "./harness.mjs";

/**
 * Starts the demo backend as scripts/run does, with the last pack of its release held back until
 * `releaseDownloads`; resolves once it says it is ready.
 */
async function startDemoBackend() {
  const home = mkdtempSync(join(tmpdir(), "qm-demo-home-"));
  const go = join(home, "downloads-go");
  const args = [`--home=${home}`, "--exit-with-stdin", `--hold-downloads-until=${go}`];
  const child = spawn(required("QM_DEMO_BACKEND"), args, {
    stdio: ["pipe", "pipe", "inherit"],
    env: cleanEnvironment(),
  });
  const exited = new Promise((resolve) => child.once("exit", resolve));
  const lines = [];
  createInterface({ input: child.stdout }).on("line", (line) => lines.push(line));
  await Promise.race([
    until(() => lines.includes("demo backend: ready"), "the demo backend"),
    exited.then((code) => {
      throw new Error(`qm-demo-backend ended with ${code} before it was ready`);
    }),
  ]);
  const account = lines.map((line) => /demo account: login (\S+) {2}password (\S+)$/.exec(line)).find(Boolean);
  assert.ok(account, `the demo backend printed the demo account: ${lines.join("\n")}`);
  return {
    config: join(home, "launcher-config.json"),
    login: account[1],
    password: account[2],
    releaseDownloads() {
      writeFileSync(go, "");
    },
    /** Waits until the demo backend has printed a line that contains `text`. */
    said(text) {
      return until(() => lines.some((line) => line.includes(text)), `the demo backend to say "${text}"`);
    },
    async stop() {
      child.stdin.end();
      await ending(child, exited);
      rmSync(home, { recursive: true, force: true });
    },
  };
}

/** Waits until the core says the game has stopped. */
async function gameEnd(page) {
  const state = () => page.evaluate(async () => (await window.__QM_HOST__.invoke("game_status")).state);
  await until(async () => (await state()) === "STOPPED", "the game to stop", LAUNCH_PATIENCE.timeout);
}

async function updateStatus(page) {
  return page.evaluate(() => window.__QM_HOST__.invoke("update_status"));
}

/**
 * The ends of the launches so far, as the core pushes them to the page: they arrive however short
 * the game's run is, where the page's own view of a running game may pass before it is seen.
 */
async function followLaunches(page) {
  await page.evaluate(async () => {
    window.__launches = [];
    await window.__QM_HOST__.listen("game-job", (payload) => window.__launches.push(payload));
  });
  return async (count) => {
    const launches = await until(async () => {
      const seen = await page.evaluate(() => window.__launches);
      return seen.length >= count && seen;
    }, `launch ${count} to end`, LAUNCH_PATIENCE.timeout);
    return launches[count - 1];
  };
}

test("the demo road: sign in with the printed account, play the demo release, sign out", async () => {
  const demo = await startDemoBackend();
  let launcher;
  try {
    launcher = await openLauncher({ backendArgs: [`--config=${demo.config}`] });
    const { page } = launcher;
    const bar = page.locator("footer.launchbar");

    // The home page shows the demo backend's news and server status; its signed update document
    // offers nothing newer.
    await page.getByText("Ярмарка в субботу").first().waitFor();
    const card = page.getByRole("region", { name: "Статус сервера" });
    await card.getByText("Сервер работает").waitFor();
    assert.match((await card.locator(".server-card__players").innerText()).trim(), /^\d+ \/ 100 игроков$/);
    const update = await page.evaluate(() => window.__QM_HOST__.invoke("launcher_update_check"));
    assert.equal(update.available, false, JSON.stringify(update));

    // Sign in with what the terminal shows; the approval arrives by itself.
    await bar.getByRole("button", { name: "Войти" }).click();
    const dialog = page.getByRole("dialog", { name: "Вход в QUELMARIN" });
    await dialog.getByPlaceholder("Имя пользователя").fill(demo.login);
    await dialog.getByPlaceholder("••••••••").fill(demo.password);
    await dialog.getByRole("button", { name: "Войти в аккаунт" }).click();
    await dialog.getByRole("heading", { name: "Подтверждение устройства" }).waitFor();
    await demo.said("approved");
    await page.getByRole("button", { name: `${demo.login} Профиль QUELMARIN` }).waitFor();
    await dialog.waitFor({ state: "hidden" });

    // Play: the demo release downloads while the drawer shows it, the last pack held back until
    // the download has been seen part-way; then it is checked and applied.
    const launched = await followLaunches(page);
    await bar.getByRole("button", { name: "Играть" }).click();
    await bar.getByRole("status").filter({ hasText: "Загрузка" }).waitFor();
    await bar.getByRole("button", { name: "Подробности" }).click();
    const drawer = page.getByRole("dialog", { name: "Обновление игровой сборки" });
    await drawer.locator('[aria-current="step"]').filter({ hasText: "2 · Загрузка" }).waitFor();
    const meter = drawer.getByRole("progressbar", { name: "Прогресс текущего этапа" });
    await until(async () => {
      const value = Number(await meter.getAttribute("aria-valuenow"));
      return value > 0 && value < 100;
    }, "the download part-way");
    await shoot(page, "demo-download");
    demo.releaseDownloads();

    // The demo game starts, logs in through the launcher and, without a display, ends by itself.
    const first = await launched(1);
    assert.equal(first.state, "RUNNING", JSON.stringify(first));
    assert.equal(first.message, "Minecraft запущен");
    const downloaded = await updateStatus(page);
    assert.ok(downloaded.downloadedBytes > 8 * 1048576, `the release was downloaded: ${JSON.stringify(downloaded)}`);
    await demo.said("asked for its login ticket");
    for (const label of ["Проверка сборки", "Загрузка", "Проверка файлов", "Установка"]) {
      await drawer.getByText(`✓ · ${label}`, { exact: true }).waitFor();
    }
    await drawer.getByRole("button", { name: "Скрыть" }).click();
    await gameEnd(page);
    await bar.getByRole("button", { name: "Играть" }).waitFor();

    // A second launch finds every file in place and downloads nothing.
    await bar.getByRole("button", { name: "Играть" }).click();
    const second = await launched(2);
    assert.equal(second.state, "RUNNING", JSON.stringify(second));
    const again = await updateStatus(page);
    assert.equal(again.downloadedBytes, 0, `nothing was downloaded again: ${JSON.stringify(again)}`);
    assert.equal(again.changedFiles, 0);
    await gameEnd(page);
    await bar.getByRole("button", { name: "Играть" }).waitFor();

    await signOut(launcher);
    await demo.said("revoked");
  } finally {
    try {
      await launcher?.finish();
    } finally {
      await demo.stop();
    }
  }
});
