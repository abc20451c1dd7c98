// The end-to-end harness: a fresh qm-e2e-host (the real core and a scripted fake backend behind
// the real page over loopback HTTP) and a fresh Chromium profile per test. CTest passes the
// programs through QM_E2E_HOST, QM_FAKE_JAVA, QM_DEMO_BACKEND and QM_CHROMIUM, and the screenshot
// folder through QM_E2E_SHOTS.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { createInterface } from "node:readline";
import jsQR from "jsqr";
import { chromium } from "playwright-core";
import { PNG } from "pngjs";

// How long a wait for something that must happen may last before it fails, for every wait of a
// test (Playwright's included, a launch that verifies and downloads its release too): a bound that
// only ends a hung run. With every browser test running at once on a loaded machine, a page that
// answers within moments alone may take minutes.
const PATIENCE_MS = 240_000;
export const LAUNCH_PATIENCE = { timeout: PATIENCE_MS };

// Chromium as a test browser: nothing of its own may go to the network, and nothing of an
// earlier run may be reused.
const CHROMIUM_ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-proxy-server",
  "--font-render-hinting=none",
  "--force-color-profile=srgb",
];

export function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; run the end-to-end tests through ctest`);
  return value;
}

/** What each thread of process `pid` waits in, as the kernel names it; "none" once it has gone. */
function threadsOf(pid) {
  const read = (path) => {
    try {
      return readFileSync(path, "utf8").trim();
    } catch {
      return "?";
    }
  };
  try {
    const tasks = readdirSync(`/proc/${pid}/task`);
    return tasks.map((id) => `${read(`/proc/${pid}/task/${id}/comm`)} in ${read(`/proc/${pid}/task/${id}/wchan`)}`);
  } catch {
    return "none";
  }
}

/**
 * What `child`'s `exited` promise gives once the child has ended, waited for with the test's
 * patience. One still running then is killed, and the error says what each of its threads waited
 * in: a host that never acts on its end shows where it stood.
 */
export async function ending(child, exited) {
  const late = Symbol("late");
  let timer;
  const deadline = new Promise((resolve) => {
    timer = setTimeout(resolve, PATIENCE_MS, late);
  });
  const ended = await Promise.race([exited, deadline]);
  clearTimeout(timer);
  if (ended !== late) return ended;
  const threads = threadsOf(child.pid);
  child.kill("SIGKILL");
  throw new Error(`${child.spawnfile} did not end; its threads: ${JSON.stringify(threads)}`);
}

export function cleanEnvironment() {
  const env = { ...process.env };
  for (const name of ["http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"]) {
    delete env[name];
  }
  return env;
}

/**
 * The line a started qm-e2e-host prints once its servers run; fails as soon as the host ends
 * without it (a server that never ran).
 */
export function listening(child, exited) {
  return Promise.race([
    new Promise((resolve) => createInterface({ input: child.stdout }).once("line", resolve)),
    exited.then(({ code, signal }) => {
      throw new Error(`qm-e2e-host ended with ${code ?? signal} before it listened`);
    }),
  ]);
}

// `backendArgs` chooses the backend: the scripted fake backend unless a test names a launcher
// configuration ("--config=PATH").
async function startHost(backendArgs = [`--fake-java=${required("QM_FAKE_JAVA")}`]) {
  const home = mkdtempSync(join(tmpdir(), "qm-e2e-home-"));
  const child = spawn(required("QM_E2E_HOST"), [`--home=${home}`, ...backendArgs], {
    stdio: ["pipe", "pipe", "inherit"],
    env: cleanEnvironment(),
  });
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  const first = await listening(child, exited).catch((error) => {
    rmSync(home, { recursive: true, force: true });
    throw error;
  });
  // Set once a test has ended the host by a signal: then only the closing is left to do.
  let signalled = false;
  const { page, control } = JSON.parse(first);
  return {
    origin: page,
    home,
    async post(path) {
      const response = await fetch(control + path, { method: "POST" });
      assert.equal(response.status, 200, `control ${path}`);
    },
    /** The page's replies to the bridge command `command` wait from now on, until `release`. */
    hold(command) {
      return this.post(`/hold?command=${command}`);
    },
    release(command) {
      return this.post(`/release?command=${command}`);
    },
    async state() {
      return (await fetch(control + "/state")).json();
    },
    /** Ends the host by `signal`, as a runner's stop or time limit does; resolves with how it ended. */
    kill(signal) {
      signalled = true;
      child.kill(signal);
      return ending(child, exited);
    },
    get signalled() {
      return signalled;
    },
    /** Ends the host by closing its input, unless a signal has; fails when the host failed its end. */
    async stop() {
      if (!signalled) child.stdin.end();
      const ended = await ending(child, exited);
      rmSync(home, { recursive: true, force: true });
      assert.deepEqual(ended, { code: 0, signal: null }, "how qm-e2e-host ended");
    },
  };
}

/** Waits until `condition` (async) gives a truthy value; returns it. */
export async function until(condition, what, patience = PATIENCE_MS) {
  const end = Date.now() + patience;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/** Backend requests of `method` to `path`, from the host's log. */
export function requestsTo(state, method, path) {
  return state.backend.filter((r) => r.method === method && r.path === path);
}

export const DEVICE_PATH = "/api/auth/devices/6f1d2c3b-4a59-4e8f-9a0b-1c2d3e4f5a6b";

/**
 * Starts a host and a browser page on it. `finish` must run at the end: it checks that the page
 * logged no error and that the backend heard nothing from the browser itself, then closes both.
 * The page's replies to the commands in `hold` wait from its start until the test releases them.
 */
export async function openLauncher({
  backendArgs,
  viewport = { width: 1280, height: 720 },
  reducedMotion = "reduce",
  longSession,
  hold = [],
} = {}) {
  const args = backendArgs ?? [`--fake-java=${required("QM_FAKE_JAVA")}`];
  if (longSession !== undefined) args.push(`--long-session=${longSession}`);
  const host = await startHost(args);
  const profile = mkdtempSync(join(tmpdir(), "qm-e2e-chromium-"));
  let context;
  let page;
  const problems = [];
  try {
    for (const command of hold) await host.hold(command);
    context = await chromium.launchPersistentContext(profile, {
      executablePath: process.env.QM_CHROMIUM || "/usr/bin/chromium",
      headless: true,
      timeout: PATIENCE_MS,
      args: CHROMIUM_ARGS,
      env: cleanEnvironment(),
      viewport,
      deviceScaleFactor: 1,
      locale: "ru-RU",
      timezoneId: "Europe/Moscow",
      reducedMotion,
    });
    context.setDefaultTimeout(PATIENCE_MS);
    // The launcher's user script: the same host script, here with the HTTP transport.
    const hostScript = await (await fetch(host.origin + "/__qm/host.js")).text();
    await context.addInitScript({ content: hostScript });
    page = context.pages()[0] ?? (await context.newPage());
    // Once a test has ended the host by a signal, the page's requests to it fail (a reply cut
    // short, a refused connection): what the page logs from then on is no fault of the page.
    page.on("console", (message) => {
      if (message.type() === "error" && !host.signalled) problems.push(`console: ${message.text()}`);
    });
    page.on("pageerror", (error) => {
      if (!host.signalled) problems.push(`page error: ${error.message}`);
    });
    await page.goto(host.origin + "/");
    await page.evaluate(() => document.fonts.ready);
  } catch (error) {
    // Left running, the browser and the host would keep the test's process alive to its time limit.
    // The error that stopped the start says more than how the host then ended.
    await context?.close();
    rmSync(profile, { recursive: true, force: true });
    await host.stop().catch(() => {});
    throw error;
  }

  return {
    host,
    page,
    async finish() {
      try {
        assert.deepEqual(problems, [], "the page logged errors");
        if (!host.signalled) {
          const state = await host.state();
          const fromBrowser = state.backend.filter((r) => r.browser);
          assert.deepEqual(fromBrowser, [], "the backend heard from the browser itself");
        }
      } finally {
        await context.close();
        rmSync(profile, { recursive: true, force: true });
        await host.stop();
      }
    },
  };
}

/** Saves a screenshot of the whole 1280 x 720 window under the build folder. */
export async function shoot(page, name) {
  const folder = required("QM_E2E_SHOTS");
  mkdirSync(folder, { recursive: true });
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(folder, `${name}.png`), animations: "disabled", caret: "hide" });
}

/** Decodes the QR code drawn by `locator`, with a white quiet zone added around it. */
export async function decodeQr(locator) {
  const shot = PNG.sync.read(await locator.screenshot({ animations: "disabled" }));
  const margin = 32;
  const framed = new PNG({ width: shot.width + 2 * margin, height: shot.height + 2 * margin, fill: true });
  framed.data.fill(255);
  PNG.bitblt(shot, framed, 0, 0, shot.width, shot.height, margin, margin);
  const code = jsQR(new Uint8ClampedArray(framed.data), framed.width, framed.height);
  return code ? code.data : null;
}

/**
 * Signs in through the dialog: opens it from the launch bar, sends the credentials and, once the
 * approval is pending, lets the fake backend approve the device. Resolves when the account shows.
 */
export async function signIn(launcher, { approve = true, login = "steve", password = "correct horse" } = {}) {
  const { page, host } = launcher;
  const dialog = page.getByRole("dialog", { name: "Вход в QUELMARIN" });
  if (!(await dialog.isVisible())) {
    await page.locator("footer.launchbar").getByRole("button", { name: "Войти" }).click();
  }
  await dialog.getByPlaceholder("Имя пользователя").fill(login);
  await dialog.getByPlaceholder("••••••••").fill(password);
  await dialog.getByRole("button", { name: "Войти в аккаунт" }).click();
  await dialog.getByRole("heading", { name: "Подтверждение устройства" }).waitFor();
  if (!approve) return dialog;
  await host.post("/approve");
  await page.locator(".companion-account").waitFor();
  return dialog;
}

/**
 * Clicks "Играть" on a signed-in launcher and lets the backend's held-back release file download;
 * resolves once the launch bar shows the game running.
 */
export async function startGame(launcher) {
  const { page, host } = launcher;
  const bar = page.locator("footer.launchbar");
  await bar.getByRole("button", { name: "Играть" }).click();
  await host.post("/release-downloads");
  await bar.getByRole("status").filter({ hasText: "Minecraft запущен" }).waitFor(LAUNCH_PATIENCE);
}

/** The sidebar's page button named `name`. */
export function navButton(page, name) {
  return page.getByRole("navigation", { name: "Основная навигация" }).getByRole("button", { name });
}

/**
 * Signs in, then has the core forget the account behind the page's back and clicks "Играть": the
 * core refuses the start. Resolves once the launch bar shows the failure.
 */
export async function refusedStart(launcher) {
  const { page, host } = launcher;
  await signIn(launcher);
  await host.post("/core-sign-out");
  const bar = page.locator("footer.launchbar");
  await bar.getByRole("button", { name: "Играть" }).click();
  await bar.getByRole("status").filter({ hasText: "Запуск не завершён" }).waitFor();
}

/** Signs out from the profile page; resolves when the launch bar offers the sign-in again. */
export async function signOut(launcher) {
  const { page } = launcher;
  await page.getByRole("navigation", { name: "Основная навигация" }).getByRole("button", { name: /Профиль/ }).click();
  await page.getByRole("button", { name: "Выйти из аккаунта" }).click();
  await page.locator("footer.launchbar").getByRole("button", { name: "Войти" }).waitFor();
}
