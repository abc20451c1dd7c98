// The home page's server card against the real core: the core asks the backend's status API and
// the card shows its answer.
import assert from "node:assert/strict";
import { test } from "node:test";
import { openLauncher, requestsTo } from "./harness.mjs";

test("the server card shows the status the core fetched", async () => {
  const launcher = await openLauncher();
  const { page, host } = launcher;
  try {
    const card = page.getByRole("region", { name: "Статус сервера" });
    await card.getByText("Сервер работает").waitFor();
    assert.equal((await card.locator(".server-card__players").innerText()).trim(), "12 / 100 игроков");
    assert.equal((await card.locator(".ping").innerText()).trim(), "—");
    assert.equal(await card.locator(".status-light--online").count(), 1);
    assert.ok(requestsTo(await host.state(), "GET", "/api/launcher/server-status").length >= 1);
  } finally {
    await launcher.finish();
  }
});
