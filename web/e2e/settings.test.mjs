// The settings drawer against the real core: a save writes the settings file, an optional mod
// switched off is moved aside by the core at the next launch, and unsaved edits are dropped.
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { LAUNCH_PATIENCE, openLauncher, shoot, signIn, startGame } from "./harness.mjs";

test("saved settings and a switched-off mod reach the core, which parks the mod at the launch", async () => {
  const launcher = await openLauncher();
  const { page, host } = launcher;
  const root = join(host.home, "data", "Quelmarin");
  try {
    await signIn(launcher);
    await page.locator(".companion-settings").click();
    const drawer = page.getByRole("dialog", { name: "Настройки Launcher" });
    const status = drawer.locator(".settings-status");
    // The choice is enabled once the stored settings have arrived.
    await drawer.getByLabel("Разрешение").and(page.locator(":enabled")).waitFor();
    await drawer.getByLabel("Разрешение").selectOption("1600x900");
    await status.filter({ hasText: "Есть несохранённые изменения." }).waitFor();
    await shoot(page, "settings-main");

    // Iris ships switched off: switch it on and launch, then off again and launch.
    await drawer.getByRole("button", { name: "Моды" }).click();
    await drawer.getByText(/ГБ\sОЗУ/).waitFor();
    const iris = drawer.getByRole("switch", { name: "Iris Shaders" });
    assert.equal(await iris.getAttribute("aria-checked"), "false");
    await iris.click();
    assert.equal(await iris.getAttribute("aria-checked"), "true");
    await shoot(page, "settings-mods");
    await drawer.getByRole("button", { name: "Сохранить настройки" }).click();
    await status.filter({ hasText: "Сохранено. Применится при следующем запуске игры." }).waitFor();
    const stored = () => JSON.parse(readFileSync(join(root, "launcher-settings.json"), "utf8"));
    assert.deepEqual([stored().disabledMods.includes("iris"), stored().width, stored().height], [false, 1600, 900]);

    // An unsaved edit is dropped on closing; the next opening shows the stored values.
    await drawer.getByRole("button", { name: "Основные" }).click();
    await drawer.getByLabel("Разрешение").selectOption("1920x1080");
    await page.keyboard.press("Escape");
    await page.locator(".companion-settings").click();
    await drawer.getByLabel("Разрешение").and(page.locator(":enabled")).waitFor();
    assert.equal(await drawer.getByLabel("Разрешение").inputValue(), "1600x900");
    await drawer.getByRole("button", { name: "Закрыть настройки" }).click();

    const bar = page.locator("footer.launchbar");
    const mods = join(root, "instances", "alpha", "mods");
    const parked = join(root, ".quelmarin", "disabled-mods", "iris-neoforge-1.8.jar");
    await startGame(launcher);
    assert.equal(existsSync(join(mods, "iris-neoforge-1.8.jar")), true, "Iris runs when switched on");
    await host.post("/finish-game");
    await bar.getByRole("button", { name: "Играть" }).waitFor();

    await page.locator(".companion-settings").click();
    await drawer.getByRole("button", { name: "Моды" }).click();
    await iris.and(page.locator(":enabled")).waitFor();
    await iris.click();
    await drawer.getByRole("button", { name: "Сохранить настройки" }).click();
    await status.filter({ hasText: "Сохранено." }).waitFor();
    assert.equal(stored().disabledMods.includes("iris"), true);
    await drawer.getByRole("button", { name: "Закрыть настройки" }).click();
    await bar.getByRole("button", { name: "Играть" }).click();
    await bar.getByRole("status").filter({ hasText: "Minecraft запущен" }).waitFor(LAUNCH_PATIENCE);
    assert.equal(existsSync(join(mods, "iris-neoforge-1.8.jar")), false, "Iris left the mods folder");
    assert.equal(existsSync(parked), true, "the core parked Iris");
    assert.equal(existsSync(join(mods, "core.jar")), true);
    await host.post("/finish-game");
  } finally {
    await launcher.finish();
  }
});
