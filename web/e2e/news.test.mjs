// The news from the backend through the real core: a post opened from the home page in the post
// dialog (a release post is remembered as seen), and the news page with its filter and reading
// view.
import assert from "node:assert/strict";
import { test } from "node:test";
import { navButton, openLauncher, requestsTo, shoot } from "./harness.mjs";

test("a post opens from the home page and from the news page", async () => {
  const launcher = await openLauncher();
  const { page, host } = launcher;
  try {
    const home = page.getByRole("region", { name: "Новости сервера" });
    const rows = home.locator(".home-news__list button");
    await rows.first().waitFor();
    assert.deepEqual(await rows.evaluateAll((buttons) => buttons.map((b) => b.textContent)), [
      "Ярмарка в Кварцграде",
      "Обновление 1.4.0: мосты и семафоры",
      "Технические работы",
    ]);
    await home.getByRole("button", { name: "Обновление 1.4.0: мосты и семафоры" }).click();
    const dialog = page.getByRole("dialog", { name: "Обновление 1.4.0: мосты и семафоры" });
    await dialog.getByText("Обновление · 1.4.0 · 10 декабря").waitFor();
    assert.equal(await dialog.locator(".news-body").innerText(), "Новые мосты Create.\n\nСемафоры на всех станциях.");
    await shoot(page, "news-dialog");
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
    assert.equal(await page.evaluate(() => localStorage.getItem("quelmarin.news.seen.v1")), "8a1c2e3f-4b5d-4c6e-8f70-1a2b3c4d5e6f");

    await home.getByRole("button", { name: "Все новости" }).click();
    const feed = page.getByRole("region", { name: "Новости сервера" });
    await feed.getByRole("button", { name: "Обновления" }).click();
    assert.equal(await feed.locator(".feed-post").count(), 1);
    await feed.getByRole("button", { name: "Все записи" }).click();
    assert.equal(await feed.locator(".feed-post").count(), 3);
    await feed.getByRole("button", { name: "Ярмарка в Кварцграде" }).click();
    const story = page.locator(".feed-story");
    await story.getByRole("heading", { name: "Ярмарка в Кварцграде", level: 1 }).waitFor();
    await story.getByText("Пост опубликован с фотографией. Фотография доступна в Telegram-боте.").waitFor();
    await shoot(page, "news-story");
    assert.equal(await page.evaluate(() => document.activeElement?.textContent?.trim()), "Назад к новостям");
    await story.getByRole("button", { name: "Назад к новостям" }).click();
    assert.equal(await page.evaluate(() => document.activeElement?.textContent), "Ярмарка в Кварцграде");

    // A refresh asks the core again.
    const before = requestsTo(await host.state(), "GET", "/api/launcher/news").length;
    await page.getByRole("button", { name: "Обновить новости" }).click();
    await feed.locator(".feed-post").first().waitFor();
    await navButton(page, "Главная").click();
    assert.ok(requestsTo(await host.state(), "GET", "/api/launcher/news").length > before);
  } finally {
    await launcher.finish();
  }
});
