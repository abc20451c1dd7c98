// Sign-in by device approval and sign-out, from the page through the real core to the fake
// backend.
import assert from "node:assert/strict";
import { test } from "node:test";
import { decodeQr, DEVICE_PATH, openLauncher, requestsTo, shoot, signIn, signOut, until } from "./harness.mjs";

test("the QR code carries the deep link, the approval signs in and the sign-out revokes", async () => {
  const launcher = await openLauncher();
  const { page, host } = launcher;
  try {
    const bar = page.locator("footer.launchbar");
    await bar.getByRole("button", { name: "Войти" }).waitFor();
    await shoot(page, "home");

    const dialog = await signIn(launcher, { approve: false });

    const state = await host.state();
    const qr = dialog.getByRole("img", { name: "QR-код подтверждения устройства" });
    assert.equal(await decodeQr(qr), state.deepLink);
    const [registration] = requestsTo(state, "POST", "/api/auth/devices");
    assert.ok(registration, "the core registered the device");
    await shoot(page, "sign-in-dialog");

    // The poll keeps asking while the device is pending; only the approval ends it.
    await until(async () => requestsTo(await host.state(), "GET", DEVICE_PATH).length >= 2, "two pending polls");
    assert.ok(await dialog.isVisible(), "the dialog stays while the approval is pending");
    await host.post("/approve");
    await page.locator(".companion-account").waitFor();
    await dialog.waitFor({ state: "hidden" });
    assert.equal(requestsTo(await host.state(), "POST", `${DEVICE_PATH}/authenticate`).length, 1);
    await bar.getByRole("button", { name: "Играть" }).waitFor();

    await signOut(launcher);
    assert.equal(await page.locator(".companion-account").count(), 0);
    await until(
      async () => requestsTo(await host.state(), "POST", `${DEVICE_PATH}/revoke`).length === 1,
      "the revocation",
    );
  } finally {
    await launcher.finish();
  }
});
