// Every page, dialog and drawer at the smallest, a common and a large window: layout, focus ring
// and accessibility, with a screenshot of each screen at 1280 x 720.
import assert from "node:assert/strict";
import { test } from "node:test";
import { navButton, openLauncher, shoot, signIn, until } from "./harness.mjs";
import { axeFaults, focusRingFaults, layoutFaults } from "./screens.mjs";

const SIZES = [
  { width: 980, height: 700 },
  { width: 1280, height: 720 },
  { width: 1920, height: 1080 },
];

for (const viewport of SIZES) {
  test(`every screen at ${viewport.width} x ${viewport.height}`, async () => {
    const launcher = await openLauncher({ viewport });
    const { page, host } = launcher;
    const faults = [];
    const screen = async (name, { root, focus = true } = {}) => {
      await page.evaluate(() => document.fonts.ready);
      for (const fault of await layoutFaults(page, root)) faults.push(`${name}: ${fault}`);
      for (const fault of await axeFaults(page)) faults.push(`${name}: axe ${fault}`);
      if (viewport.width === 1280) await shoot(page, name);
      if (focus) for (const fault of await focusRingFaults(page)) faults.push(`${name}: ${fault}`);
    };
    try {
      const bar = page.locator("footer.launchbar");
      await bar.getByRole("button", { name: "Войти" }).waitFor();
      await page.locator(".home-news__list button").first().waitFor();
      await screen("home-signed-out");
      await page.locator(".home-news__list button").first().click();
      await page.locator("dialog.changelog-dialog[open]").waitFor();
      await screen("news-dialog", { root: "dialog.changelog-dialog" });
      await page.keyboard.press("Escape");
      await navButton(page, "Новости").click();
      await page.locator(".feed-post").first().waitFor();
      await screen("news");
      await page.locator(".feed-post h2 button").first().click();
      await page.locator(".feed-story").waitFor();
      await screen("news-story");
      await navButton(page, "Профиль").click();
      await screen("profile-guest");
      await navButton(page, "О сервере").click();
      await page.getByRole("heading", { name: /Мир, который/ }).waitFor();
      await screen("about");

      await bar.getByRole("button", { name: "Войти" }).click();
      await page.getByRole("dialog", { name: "Вход в QUELMARIN" }).waitFor();
      await screen("sign-in", { root: ".login-layer.is-open" });
      await page.getByRole("dialog", { name: "Вход в QUELMARIN" }).getByRole("button", { name: /Зарегистрироваться/ }).click();
      await page.getByRole("dialog", { name: "Регистрация в QUELMARIN" }).waitFor();
      await screen("registration", { root: ".login-layer.is-open" });
      await page.keyboard.press("Escape");

      await page.locator(".companion-settings").click();
      const drawer = page.getByRole("dialog", { name: "Настройки Launcher" });
      await drawer.locator(".settings-status").filter({ hasText: "Настройки хранятся" }).waitFor();
      await screen("settings", { root: ".settings-panel" });
      await drawer.getByRole("button", { name: "Моды" }).click();
      await drawer.getByText(/ГБ ОЗУ/).waitFor();
      await screen("settings-mods", { root: ".settings-panel" });
      await page.keyboard.press("Escape");

      await signIn(launcher);
      await navButton(page, "Главная").click();
      await page.locator(".world-identity").getByText("Кварцград").waitFor();
      await screen("home-signed-in");
      await navButton(page, "Профиль").click();
      await page.getByRole("region", { name: "Личный кабинет" }).getByText("1 ч 1 мин").waitFor();
      await screen("cabinet");
      await page.getByRole("button", { name: "Обложка" }).click();
      await page.getByRole("dialog", { name: "Оформление лаунчера" }).waitFor();
      await screen("appearance", { root: ".login-layer.is-open" });
      await page.keyboard.press("Escape");

      if (viewport.width === 1280) {
        // The community links go through the core's opener, which checks the kind.
        await page.getByRole("button", { name: "Открыть Discord — Сообщество" }).click();
        await page.getByRole("button", { name: "Открыть Telegram — Бот и помощь" }).click();
        const opened = await until(async () => {
          const uris = (await host.state()).openedUris;
          return uris.length >= 2 && uris;
        }, "both community links");
        // The test core's configured links, not any the page knows.
        assert.deepEqual(opened.slice(-2), ["https://discord.test/invite", "https://t.me/quelmarin_bot"]);
      }
      assert.deepEqual(faults, []);
    } finally {
      await launcher.finish();
    }
  });
}
