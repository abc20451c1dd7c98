// A normal start against the real core: the home page shows the news the core fetched beside the
// server card, with no failure notice, and a post opens in its dialog.
import assert from "node:assert/strict";
import { test } from "node:test";
import { openLauncher, requestsTo, shoot } from "./harness.mjs";

test("the home page shows the fetched news and the server card without a failure", async () => {
  const launcher = await openLauncher();
  const { page, host } = launcher;
  try {
    const news = page.getByRole("region", { name: "Новости сервера" });
    const posts = news.locator(".home-news__list > li");
    await posts.first().waitFor();
    // Newest first, as the backend's feed dates them.
    assert.deepEqual(await posts.locator("strong").allInnerTexts(), ["Субботний ивент", "Обновление 0.1.23"]);
    assert.equal((await news.locator(".home-news__release").allInnerTexts())[1], "Версия 0.1.23");
    await page.getByRole("region", { name: "Статус сервера" }).getByText("Сервер работает").waitFor();
    assert.equal(await page.getByText("Новости временно недоступны", { exact: false }).count(), 0);
    assert.equal(requestsTo(await host.state(), "GET", "/api/launcher/news").length, 1);
    await shoot(page, "home-news");

    await news.getByRole("button", { name: "Обновление 0.1.23" }).click();
    const dialog = page.locator("dialog.changelog-dialog");
    await dialog.getByText("Исправили вход через Telegram.", { exact: false }).waitFor();
    assert.match(await dialog.locator(".eyebrow").innerText(), /^Обновление · 0\.1\.23 · /);
    await dialog.getByRole("button", { name: "Понятно, закрыть" }).click();
    await dialog.waitFor({ state: "hidden" });
  } finally {
    await launcher.finish();
  }
});
