// The launcher update panel against the real core: a normal start finds no newer launcher and
// shows no error; once the backend offers a mandatory update, a check finds it, downloads the
// installer with the progress message while the download is held, and offers the install.
import assert from "node:assert/strict";
import { test } from "node:test";
import { openLauncher, requestsTo, until } from "./harness.mjs";
import { screenChecker } from "./screens.mjs";

const UPDATE_PATH = "/launcher/latest/linux-x86_64/update.json";
const INSTALLER_PATH = "/launcher/versions/0.1.24/QUELMARIN-Launcher-linux-x86_64-setup.run";

test("the panel checks, finds the update, downloads it and offers the install", async () => {
  const launcher = await openLauncher();
  const { page, host } = launcher;
  // The panel's screens at the three window sizes: layout, contrast, axe and a screenshot.
  const faults = [];
  const screen = screenChecker(page, faults);
  try {
    const panel = page.getByRole("region", { name: "Обновление Launcher" });
    const summary = panel.locator("button.launcher-update__summary");
    await summary.waitFor();
    // The start sequence confirmed nothing (no switch) and checked once: no error, nothing open.
    await until(async () => requestsTo(await host.state(), "GET", UPDATE_PATH).length === 1, "the first check");
    await until(async () => (await summary.textContent()) === "Обновления", "the idle summary");
    assert.equal(await panel.evaluate((node) => node.classList.contains("has-error")), false);
    assert.equal(await summary.getAttribute("aria-expanded"), "false");

    await host.post("/offer-update");
    await summary.click();
    await panel.getByRole("status").filter({ hasText: "У вас последняя версия." }).waitFor();
    await panel.getByRole("button", { name: "Проверить обновления" }).click();

    // Found, mandatory: the launch bar's primary action becomes the update, and the download
    // shows its progress message while the installer is held back.
    await panel.getByRole("status").filter({ hasText: "Автообновление: скачиваем и проверяем Launcher…" }).waitFor();
    await panel.getByRole("button", { name: "Обновление лаунчера…" }).waitFor();
    await until(async () => requestsTo(await host.state(), "GET", INSTALLER_PATH).length === 1, "the installer request");
    await screen("launcher-update-downloading", { focus: false });
    await host.post("/release-update-download");

    // This host is no installed launcher, so the install itself is refused; the panel then
    // offers the install again without a second download.
    await panel.getByRole("status").filter({ hasText: "Не удалось установить обновление. Попробуйте ещё раз." }).waitFor();
    await panel.getByRole("button", { name: "Повторить установку" }).waitFor();
    await panel.getByRole("button", { name: "Обновить лаунчер" }).waitFor();
    const state = await host.state();
    assert.equal(requestsTo(state, "GET", INSTALLER_PATH).length, 1);
    assert.equal(state.exitCode, null);
    await screen("launcher-update-install-offered", { focus: false });
    assert.deepEqual(faults, []);
  } finally {
    await launcher.finish();
  }
});
