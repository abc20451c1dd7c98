// The news page against the real core: a release post opened from home is remembered as seen, the
// filter keeps the release posts, and the reading view returns focus to the post it showed.
import assert from "node:assert/strict";
import { test } from "node:test";
import { navButton, openLauncher, requestsTo, shoot, until } from "./harness.mjs";

test("a post opens from the home page and from the news page", async () => {
  const launcher = await openLauncher();
  const { page, host } = launcher;
  try {
    const home = page.getByRole("region", { name: "Новости сервера" });
    const rows = home.locator(".home-news__list button");
    await rows.first().waitFor();
    assert.deepEqual(await rows.evaluateAll((buttons) => buttons.map((b) => b.textContent)), [
      "Субботний ивент",
      "Обновление 0.1.23",
    ]);
    await home.getByRole("button", { name: "Обновление 0.1.23" }).click();
    const dialog = page.getByRole("dialog", { name: "Обновление 0.1.23" });
    await dialog.getByText("Обновление · 0.1.23 · 10 декабря").waitFor();
    assert.equal(
      await dialog.locator(".news-body").innerText(),
      "Исправили вход через Telegram.\nУскорили проверку файлов.",
    );
    await shoot(page, "news-dialog");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
    assert.equal(
      await page.evaluate(() => localStorage.getItem("quelmarin.news.seen.v1")),
      "5b0f8a7e-2c1d-4e3f-9a8b-7c6d5e4f3a2b",
    );

    await home.getByRole("button", { name: "Все новости" }).click();
    const feed = page.getByRole("region", { name: "Новости сервера" });
    await feed.getByRole("button", { name: "Обновления" }).click();
    assert.equal(await feed.locator(".feed-post").count(), 1);
    await feed.getByRole("button", { name: "Все записи" }).click();
    assert.equal(await feed.locator(".feed-post").count(), 2);
    await feed.getByRole("button", { name: "Субботний ивент" }).click();
    const story = page.locator(".feed-story");
    await story.getByRole("heading", { name: "Субботний ивент", level: 1 }).waitFor();
    await story.getByText("Пост опубликован с фотографией. Фотография доступна в Telegram-боте.").waitFor();
    await shoot(page, "news-story");
    assert.equal(await page.evaluate(() => document.activeElement?.textContent?.trim()), "Назад к новостям");
    await story.getByRole("button", { name: "Назад к новостям" }).click();
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Субботний ивент");

    // A refresh asks the core again.
    const before = requestsTo(await host.state(), "GET", "/api/launcher/news").length;
    await page.getByRole("button", { name: "Обновить новости" }).click();
    await until(
      async () => requestsTo(await host.state(), "GET", "/api/launcher/news").length > before,
      "the refresh to reach the backend",
    );
    await feed.locator(".feed-post").first().waitFor();
    await navButton(page, "Главная").click();
  } finally {
    await launcher.finish();
  }
});
