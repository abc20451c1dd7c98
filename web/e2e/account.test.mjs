// A new player: registration with an alpha key confirmed in the messenger, the first sign-in with
// the new account, then the cabinet's nickname and password changes, all through the real core.
import assert from "node:assert/strict";
import { test } from "node:test";
import { decodeQr, navButton, openLauncher, requestsTo, shoot, signIn, until } from "./harness.mjs";

const ALPHA_KEY = "alpha-" + "k".repeat(37);

test("register with an alpha key, confirm, then sign in with the new account", async () => {
  const launcher = await openLauncher();
  const { page, host } = launcher;
  try {
    await page.locator(".world-overview").getByRole("button", { name: "Создать аккаунт" }).click();
    const dialog = page.getByRole("dialog", { name: "Регистрация в QUELMARIN" });
    await dialog.getByLabel("Альфа-ключ").fill(ALPHA_KEY);
    await dialog.getByPlaceholder("3–32 символа, начиная с буквы").fill("alex_01");
    await dialog.getByPlaceholder("Минимум 12 символов").fill("a long new password");
    await shoot(page, "registration-form");
    await dialog.getByRole("button", { name: "Создать профиль" }).click();

    await dialog.getByRole("heading", { name: "Подтверждение в Telegram" }).waitFor();
    const qr = dialog.getByRole("img", { name: "QR-код подтверждения регистрации" });
    assert.match(await decodeQr(qr), /^https:\/\/t\.me\/quelmarin_bot\?start=r_r{43}$/);
    await dialog.getByText("ABCDE-FGH23", { exact: true }).waitFor();
    await dialog.getByText(/откройте @quelmarin_bot и отправьте \/code ABCDE-FGH23/).waitFor();
    await shoot(page, "registration-pending");
    const [sent] = requestsTo(await host.state(), "POST", "/api/registrations");
    assert.ok(sent, "the core sent the registration");

    await host.post("/confirm-registration");
    await dialog.getByRole("heading", { name: "Аккаунт подтверждён" }).waitFor();
    await dialog.getByRole("button", { name: "Перейти ко входу" }).click();
    const signInDialog = page.getByRole("dialog", { name: "Вход в QUELMARIN" });
    await signInDialog.waitFor();
    assert.equal(await signInDialog.getByPlaceholder("Имя пользователя").inputValue(), "alex_01");

    await signIn(launcher, { login: "alex_01", password: "a long new password" });
    await page.locator(".companion-account").getByText("Профиль QUELMARIN").waitFor();
    await page.locator(".world-identity").getByText("Кварцград").waitFor();
  } finally {
    await launcher.finish();
  }
});

test("the cabinet shows the profile and changes the nickname and the password", async () => {
  const launcher = await openLauncher();
  const { page, host } = launcher;
  try {
    await signIn(launcher);
    await navButton(page, "Профиль").click();
    const cabinet = page.getByRole("region", { name: "Личный кабинет" });
    await cabinet.getByRole("heading", { name: "Steve", level: 1 }).waitFor();
    await cabinet.getByText("1 ч 1 мин").waitFor();
    await cabinet.getByText("Строю мосты через реку.").waitFor();
    await shoot(page, "cabinet");

    await cabinet.getByRole("button", { name: "Изменить ник" }).click();
    await cabinet.getByLabel("Новый игровой ник").fill("Builder_7");
    await cabinet.getByRole("button", { name: "Сохранить ник" }).click();
    await cabinet.getByText("Ник Builder_7 появится при следующем входе на сервер.").waitFor();
    // The reload after the change shows the new name, and the next change waits a month.
    await cabinet.getByRole("heading", { name: "Builder_7", level: 1 }).waitFor();
    assert.equal(await cabinet.getByRole("button", { name: "Изменить ник" }).isDisabled(), true);
    await cabinet.getByText(/Следующая смена ника —/).waitFor();

    await cabinet.getByRole("button", { name: "Сменить пароль" }).click();
    await cabinet.getByLabel("Текущий пароль").fill("a wrong password");
    await cabinet.getByLabel("Новый пароль", { exact: true }).fill("another long password");
    await cabinet.getByLabel("Повторите новый пароль").fill("another long password");
    await cabinet.getByRole("button", { name: "Сохранить пароль" }).click();
    await cabinet.getByRole("alert").filter({ hasText: "Текущий пароль указан неверно." }).waitFor();
    await cabinet.getByLabel("Текущий пароль").fill("correct horse");
    await cabinet.getByRole("button", { name: "Сохранить пароль" }).click();
    await cabinet.getByText("Пароль изменён.").waitFor();
    const state = await host.state();
    const path = "/api/auth/devices/6f1d2c3b-4a59-4e8f-9a0b-1c2d3e4f5a6b/profile/password";
    assert.equal(requestsTo(state, "POST", path).length, 2);
    await until(async () => (await page.locator(".companion-account").textContent()).includes("Builder_7"), "the sidebar name");
  } finally {
    await launcher.finish();
  }
});
