// The feedback survey after a long game session, through the real core: here every session counts
// as long, the page asks the core, and the answers become telemetry events.
import assert from "node:assert/strict";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { openLauncher, shoot, signIn, until } from "./harness.mjs";

function outboxText(home) {
  const folder = join(home, "data", "Quelmarin", ".telemetry-outbox");
  try {
    return readdirSync(folder).map((name) => readFileSync(join(folder, name), "utf8")).join("\n");
  } catch {
    return "";
  }
}

test("after a long session the survey asks, and the answers reach the core", async () => {
  const launcher = await openLauncher({ longSession: 0 });
  const { page, host } = launcher;
  try {
    await signIn(launcher);
    const bar = page.locator("footer.launchbar");
    await bar.getByRole("button", { name: "Играть" }).click();
    await host.post("/release-downloads");
    await bar.getByRole("status").filter({ hasText: "Minecraft запущен" }).waitFor();
    await host.post("/finish-game");

    const survey = page.getByRole("dialog", { name: "Как прошла игра?" });
    await survey.waitFor({ timeout: 60_000 });
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Пропустить опрос");
    await survey.getByRole("button", { name: "Всё хорошо" }).click();
    await survey.getByRole("button", { name: "Железные дороги" }).click();
    await shoot(page, "survey");
    await survey.getByRole("button", { name: "Отправить" }).click();
    await survey.waitFor({ state: "detached" });
    await until(() => /RAIL/.test(outboxText(host.home)) && /GOOD/.test(outboxText(host.home)), "the answers in the outbox");
    assert.deepEqual(await page.evaluate(() => window.__QM_HOST__.invoke("telemetry_survey")), { available: false });
  } finally {
    await launcher.finish();
  }
});
