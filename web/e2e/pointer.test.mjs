// Where the pointer lands, as a player in the real window met it: a news row on the home page opens
// its post wherever it is clicked, the ↗ arrow at its end included, and a sidebar community link's
// tooltip never covers the other link.
import assert from "node:assert/strict";
import { test } from "node:test";
import { openLauncher } from "./harness.mjs";

/** The centre of `locator`'s box on the page. */
async function centre(locator) {
  const box = await locator.boundingBox();
  assert.ok(box, "the element has no box");
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

test("a home news row opens its post from every part of it, the arrow at its end included", async () => {
  const launcher = await openLauncher();
  const { page } = launcher;
  try {
    const row = page.locator(".home-news__list > li").filter({ hasText: "Обновление 0.1.23" });
    await row.waitFor();
    const dialog = page.locator("dialog.changelog-dialog");
    const parts = [
      ["the date", row.locator("time")],
      ["the summary", row.locator(".home-news__story > span")],
      ["the version", row.locator(".home-news__release")],
      ["the arrow", row.locator(":scope > svg")],
    ];
    for (const [part, locator] of parts) {
      const { x, y } = await centre(locator);
      // Hovered first: the arrow moves on hover, and the click goes to what lies under the pointer then.
      await page.mouse.move(x, y);
      const target = await page.evaluate(([x, y]) => {
        const el = document.elementFromPoint(x, y);
        return el?.closest("button")?.className ?? `${el?.tagName.toLowerCase()} outside any button`;
      }, [x, y]);
      assert.match(target, /home-news__title/, `${part} takes the click: ${target}`);
      await page.mouse.click(x, y);
      await dialog.getByText("Исправили вход через Telegram.", { exact: false }).waitFor();
      await dialog.getByRole("button", { name: "Понятно, закрыть" }).click();
      await dialog.waitFor({ state: "hidden" });
    }
  } finally {
    await launcher.finish();
  }
});

test("a sidebar community link's tooltip leaves the other link uncovered", async () => {
  // The smallest window, where the sidebar is tightest.
  const launcher = await openLauncher({ viewport: { width: 980, height: 700 } });
  const { page } = launcher;
  try {
    const discord = page.getByRole("button", { name: "Открыть Discord — Сообщество" });
    const telegram = page.getByRole("button", { name: "Открыть Telegram — Бот и помощь" });
    await discord.waitFor();
    for (const [hovered, other, text] of [
      [discord, telegram, "Discord · Сообщество"],
      [telegram, discord, "Telegram · Бот и помощь"],
    ]) {
      await hovered.hover();
      const tooltip = hovered.locator(".community-links__tooltip");
      await tooltip.waitFor({ state: "visible" });
      assert.equal(await tooltip.innerText(), text);
      const tip = await tooltip.boundingBox();
      const entry = await other.boundingBox();
      const overlaps =
        tip.x < entry.x + entry.width && entry.x < tip.x + tip.width && tip.y < entry.y + entry.height && entry.y < tip.y + tip.height;
      assert.ok(!overlaps, `«${text}» covers the other link: tooltip ${JSON.stringify(tip)}, link ${JSON.stringify(entry)}`);
      // Nor does it leave the window.
      assert.ok(tip.y >= 0 && tip.y + tip.height <= 700, `«${text}» leaves the window: ${JSON.stringify(tip)}`);
    }
  } finally {
    await launcher.finish();
  }
});
