// The keyboard with two trapped overlays open in a real browser: the job drawer, then the sign-in
// dialog opened from the drawer's retry button.
import assert from "node:assert/strict";
import { test } from "node:test";
import { openLauncher, refusedStart, signOut } from "./harness.mjs";

/** Where the focus is: the label of the active element and the overlay holding it. */
function focusIn(page) {
  return page.evaluate(() => {
    const active = document.activeElement;
    const overlay = active?.closest('[role="dialog"]');
    return {
      overlay: overlay ? overlay.getAttribute("aria-label") : null,
      text: active ? (active.getAttribute("aria-label") ?? active.textContent ?? "").trim() : null,
    };
  });
}

test("only the later overlay answers Escape and Tab, and focus returns when both have closed", async () => {
  const launcher = await openLauncher();
  const { page } = launcher;
  try {
    // A failed start, then a sign-out: the drawer offers a retry that asks for a sign-in.
    await refusedStart(launcher);
    await signOut(launcher);
    const bar = page.locator("footer.launchbar");

    const details = bar.getByRole("button", { name: "Подробности" });
    await details.focus();
    await page.keyboard.press("Enter");
    const drawer = page.getByRole("dialog", { name: "Обновление игровой сборки" });
    await drawer.waitFor();
    assert.deepEqual(await focusIn(page), { overlay: "Обновление игровой сборки", text: "Скрыть" });
    // Tab wraps inside the drawer in both directions.
    await page.keyboard.press("Tab");
    assert.deepEqual(await focusIn(page), { overlay: "Обновление игровой сборки", text: "Повторить запуск" });
    await page.keyboard.press("Tab");
    assert.deepEqual(await focusIn(page), { overlay: "Обновление игровой сборки", text: "Скрыть" });
    await page.keyboard.press("Shift+Tab");
    assert.deepEqual(await focusIn(page), { overlay: "Обновление игровой сборки", text: "Повторить запуск" });

    // The retry needs a sign-in: the dialog opens above the drawer and takes the keyboard.
    await page.keyboard.press("Enter");
    const dialog = page.getByRole("dialog", { name: "Вход в QUELMARIN" });
    await dialog.waitFor();
    assert.equal((await focusIn(page)).overlay, "Вход в QUELMARIN");
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press(i % 3 === 2 ? "Shift+Tab" : "Tab");
      assert.equal((await focusIn(page)).overlay, "Вход в QUELMARIN", `Tab ${i + 1} stays in the dialog`);
    }

    // Escape closes only the dialog; the drawer stays open and focus is not pulled back into it.
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "hidden" });
    assert.equal(await drawer.isVisible(), true);
    assert.notEqual((await focusIn(page)).overlay, "Обновление игровой сборки");
    // The drawer has the keyboard again: Tab lands inside it.
    await page.keyboard.press("Tab");
    assert.equal((await focusIn(page)).overlay, "Обновление игровой сборки");

    // Escape closes the drawer, and focus goes back to the button that opened it.
    await page.keyboard.press("Escape");
    await drawer.waitFor({ state: "detached" });
    assert.deepEqual(await focusIn(page), { overlay: null, text: "Подробности" });
  } finally {
    await launcher.finish();
  }
});
