// Every page, dialog, form, step and drawer, signed out and in, with the player's character linked
// and not, while its data is still on the way (the host holds the replies), with the news feed and
// the profile failing, with the longest names and texts the backend may send, each at the smallest,
// a common and a large window:
// layout, the contrast of every visible text and the looks that players must be able to read, and
// at 1280 x 720 axe, the focus ring and a screenshot. One host and one browser serve the whole run;
// each screen is reached once and then shown at the three sizes. The greeting after a restored
// session, which shows only with motion allowed, is reached with motion on.
import assert from "node:assert/strict";
import { rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { navButton, openLauncher, signIn, until } from "./harness.mjs";
import { filledFields, screenChecker, SHOT_SIZE } from "./screens.mjs";

const ACCENT = "rgb(255, 192, 120)";
const ACCENT_TEXT = "rgb(41, 25, 8)";

test("every screen, form and step at 980 x 700, 1280 x 720 and 1920 x 1080", async () => {
  // The first news and server status stay on the way until the loading screens are seen.
  const launcher = await openLauncher({ viewport: SHOT_SIZE, hold: ["launcher_news", "server_status"] });
  const { page, host } = launcher;
  const faults = [];
  const screen = screenChecker(page, faults);
  const empty = async (name, root) => {
    for (const field of await filledFields(page, root)) faults.push(`${name}: ${field}`);
  };
  const LOGIN_WIDTH = { ".modal-layer.is-open .modal": 510 };
  const REGISTRATION_WIDTH = { ".modal-layer.is-open .modal": 560 };
  try {
    const bar = page.locator("footer.launchbar");
    await bar.getByRole("button", { name: "Войти" }).waitFor();
    await page.locator(".home-news").getByText("Загружаем новости…").waitFor();
    await page.locator(".server-card").getByText("Проверяем сервер…").waitFor();
    await screen("home-loading", { focus: false });
    await navButton(page, "Новости").click();
    await page.getByText("Загружаем публикации…").waitFor();
    await screen("news-loading", { focus: false });
    await navButton(page, "Главная").click();
    await host.release("launcher_news");
    await host.release("server_status");
    await page.locator(".home-news__list button").first().waitFor();
    await screen("home-signed-out");
    await page.locator(".home-news__list button").first().click();
    await page.locator("dialog.changelog-dialog[open]").waitFor();
    await screen("news-dialog", { root: "dialog.changelog-dialog" });
    await page.keyboard.press("Escape");
    await navButton(page, "Новости").click();
    await page.locator(".feed-post").first().waitFor();
    await screen("news");
    await page.locator(".feed-post h2 button").first().click();
    await page.locator(".feed-story").waitFor();
    await screen("news-story");
    await navButton(page, "Профиль").click();
    await screen("profile-guest");
    await navButton(page, "О сервере").click();
    await page.getByRole("heading", { name: /Мир, который/ }).waitFor();
    await screen("about");

    // Sign-in, a refused sign-in, the registration and its pending step with the code to send.
    await bar.getByRole("button", { name: "Войти" }).click();
    const signInDialog = page.getByRole("dialog", { name: "Вход в QUELMARIN" });
    await signInDialog.waitFor();
    await screen("sign-in", { root: ".modal-layer.is-open", widths: LOGIN_WIDTH });
    await signInDialog.getByPlaceholder("Имя пользователя").fill("steve");
    await signInDialog.getByPlaceholder("••••••••").fill("a wrong password");
    await signInDialog.getByRole("button", { name: "Войти в аккаунт" }).click();
    await signInDialog.locator(".login-error.is-visible").waitFor();
    await screen("sign-in-error", {
      root: ".modal-layer.is-open",
      focus: false,
      widths: LOGIN_WIDTH,
      look: [[".login-error.is-visible", "font-size", "13px"]],
    });
    await signInDialog.getByRole("button", { name: "Забыли пароль?" }).click();
    const reset = page.getByRole("dialog", { name: "Восстановление пароля" });
    await reset.getByLabel("Логин").waitFor();
    await screen("password-reset", { root: ".modal-layer.is-open", widths: LOGIN_WIDTH });
    // The request sent: the bot's link and the form for its code and the new password.
    await reset.getByLabel("Логин").fill("steve");
    await reset.getByRole("button", { name: "Продолжить" }).click();
    await reset.getByLabel("Код из Telegram").waitFor();
    await empty("password-reset-code", ".modal-layer.is-open");
    await screen("password-reset-code", { root: ".modal-layer.is-open", widths: LOGIN_WIDTH });
    await reset.getByRole("button", { name: "Вернуться ко входу" }).click();
    // Back at the sign-in, the keyboard is in its login field rather than left on the page.
    const loginField = signInDialog.getByPlaceholder("Имя пользователя");
    await until(() => loginField.evaluate((input) => input === document.activeElement), "the focus on the login field");
    await signInDialog.getByRole("button", { name: /Зарегистрироваться/ }).click();
    const registration = page.getByRole("dialog", { name: "Регистрация в QUELMARIN" });
    await registration.waitFor();
    await empty("registration", ".modal-layer.is-open");
    await screen("registration", { root: ".modal-layer.is-open", widths: REGISTRATION_WIDTH });
    // A key the backend refuses, then the right one.
    await registration.getByLabel("Альфа-ключ").fill("alpha-" + "x".repeat(37));
    await registration.getByPlaceholder("3–32 символа, начиная с буквы").fill("alex_01");
    await registration.getByPlaceholder("Минимум 12 символов").fill("a long new password");
    await registration.getByRole("button", { name: "Создать профиль" }).click();
    await registration.locator(".login-error.is-visible").filter({ hasText: "Альфа-ключ недействителен" }).waitFor();
    await screen("registration-error", {
      root: ".modal-layer.is-open",
      focus: false,
      widths: REGISTRATION_WIDTH,
      look: [[".login-error.is-visible", "font-size", "13px"]],
    });
    await registration.getByLabel("Альфа-ключ").fill("alpha-" + "k".repeat(37));
    await registration.getByPlaceholder("3–32 символа, начиная с буквы").fill("alex_01");
    await registration.getByPlaceholder("Минимум 12 символов").fill("a long new password");
    await registration.getByRole("button", { name: "Создать профиль" }).click();
    await registration.getByText("ABCDE-FGH23", { exact: true }).waitFor();
    await screen("registration-code", {
      root: ".modal-layer.is-open",
      widths: REGISTRATION_WIDTH,
      look: [[".verification-code", "font-size", "25px"]],
    });
    // The code runs out before the player sends it; a new one is asked for, then sent.
    await host.post("/expire-registration");
    const renew = registration.getByRole("button", { name: "Получить новый QR/код" });
    await renew.waitFor();
    await screen("registration-expired", {
      root: ".modal-layer.is-open",
      widths: REGISTRATION_WIDTH,
      look: [[".login-error.is-visible", "font-size", "13px"]],
    });
    await renew.click();
    await registration.getByText("KMNPQ-RST45", { exact: true }).waitFor();
    await host.post("/confirm-registration");
    await registration.getByRole("button", { name: "Перейти ко входу" }).waitFor();
    await screen("registration-completed", { root: ".modal-layer.is-open", widths: REGISTRATION_WIDTH });
    await page.keyboard.press("Escape");

    // The drawer while the settings, the memory, the hardware and the Discord switch are read.
    const settingsReads = ["launcher_settings", "launcher_memory", "mod_hardware", "discord_presence_enabled"];
    for (const command of settingsReads) await host.hold(command);
    await page.locator(".companion-settings").click();
    const drawer = page.getByRole("dialog", { name: "Настройки Launcher" });
    const lockedLook = [[".setting-row[role=switch]:disabled", "opacity", "0.5"]];
    await drawer.locator(".setting-row[role=switch]:disabled").first().waitFor();
    await screen("settings-loading", { root: ".settings-panel", focus: false, look: lockedLook });
    await drawer.getByRole("button", { name: "Моды" }).click();
    await drawer.getByText("Определяем оборудование…").waitFor();
    await screen("settings-mods-loading", {
      root: ".settings-panel",
      focus: false,
      look: [[".mod-switch:disabled", "opacity", "0.5"]],
    });
    await page.keyboard.press("Escape");
    for (const command of settingsReads) await host.release(command);

    await page.locator(".companion-settings").click();
    await drawer.locator(".setting-row[role=switch]:not(:disabled)").first().waitFor();
    await drawer.locator(".settings-status").filter({ hasText: "Настройки хранятся" }).waitFor();
    await screen("settings", { root: ".settings-panel" });
    // Saving: every control locked until the core answers.
    await host.hold("save_launcher_settings");
    await drawer.getByRole("switch", { name: /Скрывать Launcher в трей/ }).click();
    await drawer.getByRole("button", { name: "Сохранить настройки" }).click();
    await drawer.getByRole("button", { name: "Сохранение…" }).waitFor();
    await screen("settings-saving", { root: ".settings-panel", focus: false, look: lockedLook });
    await host.release("save_launcher_settings");
    await drawer.locator(".settings-status").filter({ hasText: "Сохранено." }).waitFor();
    await drawer.getByRole("button", { name: "Моды" }).click();
    await drawer.getByText(/ГБ\sОЗУ/).waitFor();
    await screen("settings-mods", { root: ".settings-panel" });
    await page.keyboard.press("Escape");

    // Settings that cannot be read: every control of the drawer is locked and must look it.
    const settingsFile = join(host.home, "data", "Quelmarin", "launcher-settings.json");
    writeFileSync(settingsFile, "not json");
    await page.locator(".companion-settings").click();
    await drawer.locator(".settings-status").filter({ hasText: "Настройки игры доступны в установленном лаунчере." }).waitFor();
    await drawer.getByRole("button", { name: "Основные" }).click();
    await screen("settings-unavailable", {
      root: ".settings-panel",
      focus: false,
      look: [
        [".setting-row[role=switch]:disabled", "opacity", "0.5"],
        [".setting-select:disabled", "opacity", "0.5"],
        [".setting-memory .text-button:disabled", "opacity", "0.5"],
      ],
      still: [".settings-panel :disabled"],
    });
    await drawer.getByRole("button", { name: "Моды" }).click();
    await screen("settings-mods-unavailable", {
      root: ".settings-panel",
      focus: false,
      look: [
        [".mod-switch:disabled", "opacity", "0.5"],
        [".mod-preset:disabled", "opacity", "0.5"],
      ],
      still: [".settings-panel :disabled"],
    });
    await page.keyboard.press("Escape");
    rmSync(settingsFile);

    // Signed in while the device waits for approval, then with the profile still on the way.
    await host.hold("launcher_profile");
    await signIn(launcher, { approve: false });
    await screen("sign-in-approval", { root: ".modal-layer.is-open", widths: LOGIN_WIDTH });
    await host.post("/approve");
    await page.locator(".companion-account").waitFor();
    await navButton(page, "Главная").click();
    await screen("home-signed-in-loading", { focus: false });
    await navButton(page, "Профиль").click();
    await page.getByRole("region", { name: "Личный кабинет" }).getByText("Загрузка профиля…").waitFor();
    await screen("cabinet-loading", { focus: false });
    await host.release("launcher_profile");
    await navButton(page, "Главная").click();
    await page.locator(".world-identity").getByText("Кварцград").waitFor();
    await screen("home-signed-in");
    await navButton(page, "Профиль").click();
    const cabinet = page.getByRole("region", { name: "Личный кабинет" });
    await cabinet.getByText("1 ч 1 мин").waitFor();
    await screen("cabinet");

    // The cabinet's two change forms, each opened after the other was typed into.
    const submitLook = (selector) => [
      [selector, "background-color", ACCENT],
      [selector, "color", ACCENT_TEXT],
    ];
    await cabinet.getByRole("button", { name: "Сменить пароль" }).click();
    await cabinet.getByLabel("Текущий пароль").fill("a wrong password");
    await cabinet.getByLabel("Новый пароль", { exact: true }).fill("another long password");
    await cabinet.getByLabel("Повторите новый пароль").fill("another long password");
    await host.hold("change_profile");
    await cabinet.getByRole("button", { name: "Сохранить пароль" }).click();
    await cabinet.getByRole("button", { name: "Сохраняем…" }).waitFor();
    await cabinet.locator(".change-form").scrollIntoViewIfNeeded();
    await screen("cabinet-password-saving", { focus: false });
    await host.release("change_profile");
    await cabinet.getByRole("alert").filter({ hasText: "Текущий пароль указан неверно." }).waitFor();
    await cabinet.locator(".change-form").scrollIntoViewIfNeeded();
    await screen("cabinet-password", { focus: false, look: submitLook(".change-submit") });
    await cabinet.getByRole("button", { name: "Изменить ник" }).click();
    await cabinet.getByLabel("Новый игровой ник").waitFor();
    await empty("cabinet-nickname", ".player-cabinet");
    await cabinet.getByLabel("Новый игровой ник").fill("Builder_7");
    await cabinet.locator(".change-form").scrollIntoViewIfNeeded();
    await screen("cabinet-nickname", { focus: false, look: submitLook(".change-submit") });
    await cabinet.getByRole("button", { name: "Сменить пароль" }).click();
    await cabinet.getByLabel("Текущий пароль").waitFor();
    await empty("cabinet-password-again", ".player-cabinet");
    await cabinet.getByRole("button", { name: "Отменить изменение" }).click();

    // The longest texts the backend may send, none with a space: a post with the longest title, body
    // and version, the whole «О себе» and city name, and a realistic nickname and one of sixteen
    // wide letters; the server card with its longest label (the core's labels are fixed) and the
    // installed shader mod with a version of 96 characters. Each stays inside its box, and the
    // sidebar keeps the account's subtitle.
    await host.post("/long-texts");
    const longTitle = "Ж".repeat(120);
    const longModVersion = "99999.99999.99999.99999-" + "w".repeat(72);
    await navButton(page, "Новости").click();
    await page.getByRole("button", { name: "Обновить новости" }).click();
    await page.locator(".feed-post").filter({ hasText: longTitle }).waitFor();
    await screen("news-long-texts", { focus: false });
    await page.locator(".feed-post").getByRole("button", { name: longTitle }).click();
    await page.locator(".feed-story").waitFor();
    await screen("news-story-long-texts", { focus: false });
    const account = { focus: false, shown: [".companion-account__caption"] };
    for (const nickname of ["Alexander_Petrov", "W".repeat(16)]) {
      await host.post(`/nickname?value=${nickname}`);
      await navButton(page, "Профиль").click();
      await page.getByRole("button", { name: "Обновить профиль" }).click();
      await cabinet.getByRole("heading", { name: nickname }).waitFor();
      await cabinet.getByText("Ж".repeat(180)).waitFor();
      await screen(`cabinet-${nickname}`, account);
      await navButton(page, "Главная").click();
      // The card asks again on its own schedule.
      await page.locator(".server-card").getByText("Нет связи с сервером").waitFor();
      await screen(`home-${nickname}`, account);
    }
    await page.locator(".home-news__list").getByRole("button", { name: longTitle }).click();
    await page.locator("dialog.changelog-dialog[open]").waitFor();
    await screen("news-dialog-long-texts", { root: "dialog.changelog-dialog", focus: false });
    await page.keyboard.press("Escape");
    await page.locator(".companion-settings").click();
    await drawer.getByRole("button", { name: "Моды" }).click();
    await drawer.getByRole("button", { name: /^Iris Shaders/ }).click();
    await drawer.getByText(`Версия ${longModVersion}`).waitFor();
    await screen("settings-mods-long-texts", { root: ".settings-panel", focus: false });
    await page.keyboard.press("Escape");
    await host.post("/usual-texts");
    await host.post("/nickname?value=Steve");
    await navButton(page, "Профиль").click();

    // A player who has never joined the game: no character yet, and no nickname change.
    await host.post("/unlink");
    await page.getByRole("button", { name: "Обновить профиль" }).click();
    await cabinet.getByText("Смена ника доступна после первого входа в игру.").waitFor();
    await screen("cabinet-not-linked", { focus: false });

    // The profile failing: the last one received stays, under a warning.
    await host.post("/profile-down");
    await page.getByRole("button", { name: "Обновить профиль" }).click();
    await cabinet.getByRole("alert").filter({ hasText: "Связь прервалась. Данные могли измениться." }).waitFor();
    await screen("cabinet-offline", { focus: false });
    await host.post("/profile-up");
    await cabinet.getByRole("button", { name: "Повторить" }).click();
    await until(async () => (await cabinet.getByRole("alert").count()) === 0, "the profile again");

    await page.getByRole("button", { name: "Обложка" }).click();
    await page.getByRole("dialog", { name: "Оформление лаунчера" }).waitFor();
    await screen("appearance", { root: ".modal-layer.is-open" });
    await page.keyboard.press("Escape");

    // The greeting after a session restored at start, which shows only with motion allowed: the
    // page opens again with motion on, the greeting's end waits until it has been checked, and it
    // is checked as it stands between its fade in and its fade out.
    await page.emulateMedia({ reducedMotion: "no-preference" });
    await page.addInitScript(() => {
      const schedule = window.setTimeout;
      const held = [];
      window.setTimeout = (callback, delay, ...rest) => {
        if (delay !== 1500) return schedule(callback, delay, ...rest);
        held.push(() => callback(...rest));
        return 0;
      };
      window.__endGreeting = () => held.splice(0).forEach((end) => end());
    });
    await page.reload();
    const greeting = page.getByRole("dialog", { name: "Добро пожаловать, Steve" });
    await greeting.waitFor();
    const still = await page.addStyleTag({ content: ".welcome-intro[open] { animation: none !important; }" });
    // Its text lies over the cover picture, which the contrast check cannot judge: its colour and
    // the dialog's full opacity are held to the design's instead.
    await screen("welcome", {
      root: "dialog.welcome-intro",
      focus: false,
      look: [
        [".welcome-identity__name", "color", "rgb(255, 243, 227)"],
        ["dialog.welcome-intro", "opacity", "1"],
      ],
    });
    await still.evaluate((style) => style.remove());
    await page.evaluate(() => window.__endGreeting());
    await greeting.waitFor({ state: "detached" });
    await page.emulateMedia({ reducedMotion: "reduce" });

    // The news page with a post that has no title, then with the feed unavailable.
    await host.post("/untitled-post");
    await navButton(page, "Новости").click();
    await page.getByRole("button", { name: "Обновить новости" }).click();
    await until(async () => (await page.locator(".feed-post").count()) === 3, "the untitled post");
    await screen("news-untitled-post", { focus: false });
    await host.post("/news-down");
    await page.getByRole("button", { name: "Обновить новости" }).click();
    await page.locator(".feed-status [role=alert]").waitFor();
    await screen("news-unavailable", { focus: false });
    await navButton(page, "Главная").click();
    await screen("home-news-unavailable", { focus: false });
    await host.post("/news-up");

    // The game job's drawer before any launch, then after a start the core refused.
    await bar.getByRole("button", { name: "Подробности" }).click();
    const jobDrawer = page.getByRole("dialog", { name: "Обновление игровой сборки" });
    await jobDrawer.getByText("Сборка ещё не проверена").waitFor();
    await screen("job-drawer", { root: ".job-drawer" });
    await jobDrawer.getByRole("button", { name: "Скрыть" }).click();
    await host.post("/core-sign-out");
    await bar.getByRole("button", { name: "Играть" }).click();
    await bar.getByRole("status").filter({ hasText: "Запуск не завершён" }).waitFor();
    await screen("launch-refused", { focus: false });
    await bar.getByRole("button", { name: "Подробности" }).click();
    await jobDrawer.getByRole("button", { name: "Повторить запуск" }).waitFor();
    await screen("job-drawer-failed", { root: ".job-drawer", focus: false });
    await jobDrawer.getByRole("button", { name: "Скрыть" }).click();

    // The community links go through the core's opener, which checks the kind.
    await page.getByRole("button", { name: "Открыть Discord — Сообщество" }).click();
    await page.getByRole("button", { name: "Открыть Telegram — Бот и помощь" }).click();
    const opened = await until(async () => {
      const uris = (await host.state()).openedUris;
      return uris.length >= 2 && uris;
    }, "both community links");
    // The test core's configured links, not any the page knows.
    assert.deepEqual(opened.slice(-2), ["https://discord.test/invite", "https://t.me/quelmarin_bot"]);
    assert.deepEqual(faults, []);
  } finally {
    await launcher.finish();
  }
});
