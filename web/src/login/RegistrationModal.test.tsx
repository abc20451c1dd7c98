import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { AccountErrorMessages } from "../account/accountError";
import { fakeClockPerTest } from "../test/clock";
import { HOLD, installFakeHost, Refusal, settle, type FakeHost } from "../test/fakeHost";
import { RegistrationModal } from "./RegistrationModal";

const { advance } = fakeClockPerTest();
const ID = "3f2a9d64-1c7b-4e21-9f10-8a5b6c7d8e9f";
const LINK = "https://t.me/quelmarin_bot?start=r_" + "a".repeat(43);
const REGISTRATION = {
  registrationId: ID,
  pollingToken: "p".repeat(43),
  telegramDeepLink: LINK,
  expiresAt: "2030-01-01T00:10:00Z",
  verificationCode: "ABCDE-FGH23",
};
const reply = (status: number, body: unknown) => ({ status, body });
const pending = reply(200, { state: "PENDING", expiresAt: "2030-01-01T00:10:00Z" });
const completed = reply(200, { state: "COMPLETED", expiresAt: "2030-01-01T00:10:00Z", platformUserId: ID });

type Answer = unknown | ((args: Record<string, unknown>) => unknown);

/** A host answering registration requests: `register` to the creation, `status` to each check. */
function host(register: Answer, status: Answer = pending, restart: Answer = reply(200, REGISTRATION)): FakeHost {
  return installFakeHost().respond("account_request", (args: Record<string, unknown>) => {
    const operation = (args.request as { operation: string }).operation;
    const answer = operation === "register" ? register : operation === "status" ? status : restart;
    return typeof answer === "function" ? (answer as (a: Record<string, unknown>) => unknown)(args) : answer;
  });
}

const statusChecks = (fake: FakeHost) =>
  fake.calls.filter((c) => (c.args.request as { operation: string }).operation === "status").length;

function fillAndSubmit() {
  fireEvent.change(screen.getByLabelText("Альфа-ключ"), { target: { value: "k".repeat(43) } });
  fireEvent.change(screen.getByPlaceholderText("3–32 символа, начиная с буквы"), { target: { value: "alex_01" } });
  fireEvent.change(screen.getByPlaceholderText("Минимум 12 символов"), { target: { value: "correct horse battery" } });
  fireEvent.click(screen.getByRole("button", { name: "Создать профиль" }));
}

async function renderModal(onSuccess = vi.fn(), onLogin = vi.fn()) {
  const view = render(<RegistrationModal open onClose={() => {}} onLogin={onLogin} onSuccess={onSuccess} />);
  await settle();
  return view;
}

const line = () => document.querySelector(".register-error")?.textContent;

describe("opening the account", () => {
  it("a reply with an invalid verification code fails its check and empties the secret fields", async () => {
    host(reply(201, { ...REGISTRATION, verificationCode: "ABCDE-FGHI1" }));
    await renderModal();
    fillAndSubmit();
    await settle();
    expect(line()).toBe(AccountErrorMessages.INVALID_RESPONSE);
    expect(screen.getByRole("heading").textContent).toBe("Создание аккаунта");
    expect((screen.getByLabelText("Альфа-ключ") as HTMLInputElement).value).toBe("");
    expect((screen.getByPlaceholderText("Минимум 12 символов") as HTMLInputElement).value).toBe("");
    expect((screen.getByPlaceholderText("3–32 символа, начиная с буквы") as HTMLInputElement).value).toBe("alex_01");
  });

  it("a refused alpha key shows its text", async () => {
    host(reply(403, { code: "INVALID_ALPHA_KEY" }));
    await renderModal();
    fillAndSubmit();
    await settle();
    expect(line()).toBe(AccountErrorMessages.INVALID_ALPHA_KEY);
  });
});

describe("status checks", () => {
  it("checks 3 s after each PENDING answer; COMPLETED hands the login to the sign-in", async () => {
    let answers = 0;
    const fake = host(reply(201, REGISTRATION), () => (++answers <= 3 ? pending : HOLD));
    const onSuccess = vi.fn();
    await renderModal(onSuccess);
    fillAndSubmit();
    await settle();
    expect(screen.getByRole("heading").textContent).toBe("Подтверждение в Telegram");
    expect(statusChecks(fake)).toBe(1);
    await advance(2999);
    expect(statusChecks(fake)).toBe(1);
    await advance(1);
    expect(statusChecks(fake)).toBe(2);
    await advance(3000);
    expect(statusChecks(fake)).toBe(3);
    await advance(3000);
    expect(statusChecks(fake)).toBe(4);
    await advance(9000);
    expect(statusChecks(fake)).toBe(4);
    await fake.release("account_request", completed);
    expect(screen.getByRole("heading").textContent).toBe("Аккаунт подтверждён");
    fireEvent.click(screen.getByRole("button", { name: "Перейти ко входу" }));
    expect(onSuccess).toHaveBeenCalledWith("alex_01");
  });

  it.each([
    [410, "REGISTRATION_EXPIRED"],
    [404, "REGISTRATION_NOT_FOUND"],
  ] as const)("a check answered %i shows the %s text and the renewal", async (status, code) => {
    host(reply(201, REGISTRATION), reply(status, {}));
    await renderModal();
    fillAndSubmit();
    await settle();
    expect(line()).toBe(AccountErrorMessages[code]);
    expect(screen.getByRole("button", { name: "Получить новый QR/код" })).toBeTruthy();
  });

  it("a rate-limited check asks again after 15 s, and the retry asks at once and drops that wait", async () => {
    const fake = host(reply(201, REGISTRATION), reply(429, {}));
    await renderModal();
    fillAndSubmit();
    await settle();
    expect(line()).toBe(AccountErrorMessages.RATE_LIMITED);
    await advance(14_999);
    expect(statusChecks(fake)).toBe(1);
    await advance(1);
    expect(statusChecks(fake)).toBe(2);
    fireEvent.click(screen.getByRole("button", { name: "Повторить проверку" }));
    await settle();
    expect(statusChecks(fake)).toBe(3);
    await advance(14_999);
    expect(statusChecks(fake)).toBe(3);
  });

  it("a check without a connection stops until the retry", async () => {
    const fake = host(reply(201, REGISTRATION), new Refusal("Backend unreachable"));
    await renderModal();
    fillAndSubmit();
    await settle();
    expect(line()).toBe(AccountErrorMessages.NETWORK_ERROR);
    await advance(60_000);
    expect(statusChecks(fake)).toBe(1);
    fake.respond("account_request", pending);
    fireEvent.click(screen.getByRole("button", { name: "Повторить проверку" }));
    await settle();
    expect(statusChecks(fake)).toBe(2);
    expect(line()).toBe("Ожидаем подтверждение…");
  });
});

describe("the pending view", () => {
  it("names the bot of the deep link and the code to send", async () => {
    host(reply(201, { ...REGISTRATION, telegramDeepLink: "https://t.me/other_bot?start=r_" + "b".repeat(43) }), HOLD);
    await renderModal();
    fillAndSubmit();
    await settle();
    expect(screen.getByText(/откройте @other_bot и отправьте \/code ABCDE-FGH23/)).toBeTruthy();
  });

  it("a renewal brings a new code and resets the copied mark", async () => {
    const fake = host(reply(201, REGISTRATION), HOLD, reply(200, { ...REGISTRATION, verificationCode: "KMNPQ-RSTUV" }));
    const writeText = vi.fn().mockResolvedValue(undefined);
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText } });
    await renderModal();
    fillAndSubmit();
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Скопировать код" }));
    await settle();
    expect(writeText).toHaveBeenCalledWith("ABCDE-FGH23");
    expect(screen.getByRole("button", { name: "Код скопирован" })).toBeTruthy();
    await fake.release("account_request", reply(410, {}));
    fireEvent.click(screen.getByRole("button", { name: "Получить новый QR/код" }));
    await settle();
    expect(screen.getByText("KMNPQ-RSTUV")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Скопировать код" })).toBeTruthy();
  });

  it("a refused clipboard shows the fixed text", async () => {
    host(reply(201, REGISTRATION), HOLD);
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: vi.fn().mockRejectedValue(new Error("NotAllowedError")) },
    });
    await renderModal();
    fillAndSubmit();
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Скопировать код" }));
    await settle();
    expect(line()).toBe("Не удалось скопировать. Введите код с экрана вручную.");
  });

  it("closing while pending and opening again shows an empty form but the login", async () => {
    host(reply(201, REGISTRATION), HOLD);
    const { rerender } = await renderModal();
    fillAndSubmit();
    await settle();
    const props = { onClose: () => {}, onLogin: () => {}, onSuccess: () => {} };
    rerender(<RegistrationModal open={false} {...props} />);
    rerender(<RegistrationModal open {...props} />);
    await settle();
    expect(screen.getByRole("heading").textContent).toBe("Создание аккаунта");
    expect((screen.getByPlaceholderText("3–32 символа, начиная с буквы") as HTMLInputElement).value).toBe("alex_01");
    expect((screen.getByLabelText("Альфа-ключ") as HTMLInputElement).value).toBe("");
  });
});

describe("what the player sees of the form", () => {
  const props = { onClose: () => {}, onLogin: () => {}, onSuccess: () => {} };
  const submit = () => screen.getByRole("button", { name: /Создать профиль|Создаём аккаунт…/ }) as HTMLButtonElement;

  it("opening puts the focus on the login field", async () => {
    installFakeHost();
    const { rerender } = render(<RegistrationModal open={false} {...props} />);
    rerender(<RegistrationModal open {...props} />);
    await settle();
    expect(document.activeElement).toBe(screen.getByPlaceholderText("3–32 символа, начиная с буквы"));
  });

  it.each([
    ["an alpha key of spaces only", true, " \t "],
    ["an alpha key of 43 characters", false, "k".repeat(43)],
  ])("%s: the submit is disabled: %s", async (_case, disabled, key) => {
    installFakeHost();
    await renderModal();
    fireEvent.change(screen.getByLabelText("Альфа-ключ"), { target: { value: key } });
    fireEvent.change(screen.getByPlaceholderText("3–32 символа, начиная с буквы"), { target: { value: "alex_01" } });
    fireEvent.change(screen.getByPlaceholderText("Минимум 12 символов"), {
      target: { value: "correct horse battery" },
    });
    expect(submit().disabled).toBe(disabled);
  });

  it("while the account is being made the submit keeps its place, disabled and busy", async () => {
    host(HOLD);
    await renderModal();
    fillAndSubmit();
    await settle();
    expect(submit().disabled).toBe(true);
    expect(submit().getAttribute("aria-busy")).toBe("true");
    expect(submit().textContent).toBe("Создаём аккаунт…");
    expect(submit().querySelector(".login-spinner")).toBeTruthy();
  });

  it("a new registration after closing shows its code as not yet copied", async () => {
    host(reply(201, REGISTRATION), HOLD);
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: vi.fn().mockResolvedValue(undefined) },
    });
    const { rerender } = await renderModal();
    fillAndSubmit();
    await settle();
    fireEvent.click(screen.getByRole("button", { name: "Скопировать код" }));
    await settle();
    expect(screen.getByRole("button", { name: "Код скопирован" })).toBeTruthy();
    rerender(<RegistrationModal open={false} {...props} />);
    rerender(<RegistrationModal open {...props} />);
    await settle();
    fillAndSubmit();
    await settle();
    expect(screen.getByRole("button", { name: "Скопировать код" })).toBeTruthy();
  });
});
