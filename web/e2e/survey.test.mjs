// The feedback survey after a long game session, through the real core: here every session counts
// as long, the page asks the core, and the answers reach the backend as telemetry events.
import assert from "node:assert/strict";
import { test } from "node:test";
import { openLauncher, signIn, startGame, until } from "./harness.mjs";
import { screenChecker } from "./screens.mjs";

/** The bodies of the telemetry uploads the backend has received so far. */
async function uploads(host) {
  return (await host.state()).backend.filter((r) => r.method === "POST" && r.path.endsWith("/telemetry")).map((r) => r.body);
}

test("after a long session the survey asks, and the answers reach the core", async () => {
  const launcher = await openLauncher({ longSession: 0 });
  const { page, host } = launcher;
  try {
    await signIn(launcher);
    await startGame(launcher);
    await host.post("/finish-game");

    const survey = page.getByRole("dialog", { name: "Как прошла игра?" });
    await survey.waitFor();
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("aria-label")), "Пропустить опрос");
    await survey.getByRole("button", { name: "Всё хорошо" }).click();
    await survey.getByRole("button", { name: "Железные дороги" }).click();
    // The dialog at the three window sizes: layout, contrast, axe and its screenshot.
    const faults = [];
    await screenChecker(page, faults)("survey", { root: ".telemetry-survey", focus: false });
    assert.deepEqual(faults, []);
    await survey.getByRole("button", { name: "Отправить" }).click();
    await survey.waitFor({ state: "detached" });
    await until(async () => {
      const sent = (await uploads(host)).join("\n");
      return /"RAIL"/.test(sent) && /"GOOD"/.test(sent);
    }, "the answers uploaded as telemetry events");
    assert.deepEqual(await page.evaluate(() => window.__QM_HOST__.invoke("telemetry_survey")), { available: false });
  } finally {
    await launcher.finish();
  }
});
