import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AccountErrorMessages } from "../account/accountError";
import { SessionStore } from "../session/sessionStore";
import { HOLD, installFakeHost, Refusal, settle, type FakeHost } from "../test/fakeHost";
import { countdownText } from "./CodeCountdown";
import { LoginModal } from "./LoginModal";

const NOW = Date.parse("2030-05-01T12:00:00Z");
const UUID = "0b6f2c3e-8d4a-4f1e-9a7b-2c5d6e7f8a9b";
const ACCOUNT = { status: "AUTHENTICATED", platformUserId: UUID, username: "alice" };
const LINK = `https://t.me/quelmarin_bot?start=d_${"a".repeat(43)}`;
const challenge = (seconds = 600) => ({
  telegramDeepLink: LINK,
  expiresAt: new Date(NOW + seconds * 1000).toISOString(),
});
const ok = (body: unknown) => ({ status: 200, body });
const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

/** Device requests answered per operation; "poll" is held for the test to release. */
function host(answers: Record<string, unknown>): FakeHost {
  return installFakeHost().respond("device_request", (args: Record<string, unknown>) =>
    String(args.operation) in answers ? answers[String(args.operation)] : HOLD,
  );
}

const polls = (h: FakeHost) => h.calls.filter((c) => c.args.operation === "poll").length;
const cancels = (h: FakeHost) => h.calls.filter((c) => c.args.operation === "cancel").length;

function Modal(props: { open?: boolean; onSuccess?: () => void; onClose?: () => void; session: SessionStore }) {
  return (
    <LoginModal
      open={props.open ?? true}
      initialUsername=""
      session={props.session}
      onClose={props.onClose ?? (() => {})}
      onSuccess={props.onSuccess ?? (() => {})}
      onRegister={() => {}}
    />
  );
}

async function signIn() {
  fireEvent.change(screen.getByPlaceholderText("Имя пользователя"), { target: { value: "alice" } });
  fireEvent.change(screen.getByPlaceholderText("••••••••"), { target: { value: "secret" } });
  fireEvent.click(screen.getByText("Войти в аккаунт"));
  await settle();
}

describe("sign-in dialog", () => {
  it("opens with the focus on the login field", () => {
    host({});
    const session = new SessionStore();
    const view = render(<Modal open={false} session={session} />);
    view.rerender(<Modal session={session} />);
    expect(document.activeElement).toBe(screen.getByPlaceholderText("Имя пользователя"));
  });

  it("the password eye's tooltip says what a press will do", () => {
    host({});
    render(<Modal session={new SessionStore()} />);
    const eye = screen.getByRole("button", { name: "Показать пароль" });
    expect([eye.title, eye.getAttribute("aria-pressed")]).toEqual(["Показать пароль", "false"]);
    fireEvent.click(eye);
    expect([eye.title, eye.getAttribute("aria-pressed")]).toEqual(["Скрыть пароль", "true"]);
    expect((screen.getByPlaceholderText("••••••••") as HTMLInputElement).type).toBe("text");
  });

  it("keeps the submit button disabled until both fields hold something", () => {
    host({});
    render(<Modal session={new SessionStore()} />);
    const submit = () => (screen.getByText("Войти в аккаунт").closest("button") as HTMLButtonElement).disabled;
    expect(submit()).toBe(true);
    fireEvent.change(screen.getByPlaceholderText("Имя пользователя"), { target: { value: "alice" } });
    expect(submit()).toBe(true);
    fireEvent.change(screen.getByPlaceholderText("••••••••"), { target: { value: "x" } });
    expect(submit()).toBe(false);
  });

  it.each([
    [{ status: 401, body: { code: "INVALID_LOGIN" } }, AccountErrorMessages.INVALID_LOGIN],
    [{ status: 403, body: { code: "DEVICE_LIMIT" } }, AccountErrorMessages.DEVICE_LIMIT],
    [{ status: 500, body: {} }, AccountErrorMessages.BACKEND_ERROR],
    [new Refusal("Secure credential storage unavailable"), AccountErrorMessages.CREDENTIAL_STORAGE_UNAVAILABLE],
  ])("a refused begin %o shows its text and clears the password", async (reply, text) => {
    host({ begin: reply });
    render(<Modal session={new SessionStore()} />);
    await signIn();
    expect(screen.getByRole("alert").textContent).toBe(text);
    expect((screen.getByPlaceholderText("••••••••") as HTMLInputElement).value).toBe("");
  });

  it("polls at once and again 3 s after each answer, never two at a time", async () => {
    const h = host({ begin: ok(challenge()) });
    render(<Modal session={new SessionStore()} />);
    await signIn();
    expect(screen.getByRole("img", { name: "QR-код подтверждения устройства" })).toBeTruthy();
    expect(polls(h)).toBe(1);
    await advance(5000);
    expect(polls(h)).toBe(1);
    await h.release("device_request", ok({ state: "PENDING" }));
    await advance(2999);
    expect(polls(h)).toBe(1);
    await advance(1);
    expect(polls(h)).toBe(2);
  });

  it("a revoked device shows its text and polling goes on", async () => {
    const h = host({ begin: ok(challenge()) });
    render(<Modal session={new SessionStore()} />);
    await signIn();
    await h.release("device_request", ok({ state: "REVOKED" }));
    expect(screen.getByRole("alert").textContent).toBe(AccountErrorMessages.INVALID_DEVICE);
    await advance(3000);
    expect(polls(h)).toBe(2);
  });

  it("an expired approval sends no poll, says so and keeps the QR and the countdown", async () => {
    const h = host({ begin: ok(challenge(4)), cancel: ok({}) });
    render(<Modal session={new SessionStore()} />);
    await signIn();
    await h.release("device_request", ok({ state: "PENDING" }));
    await advance(3000);
    await h.release("device_request", ok({ state: "PENDING" }));
    await advance(3000);
    expect(polls(h)).toBe(2);
    expect(screen.getByRole("alert").textContent).toBe("Запрос устройства истёк. Выполните вход заново.");
    expect(screen.getByText("Срок действия кода истёк")).toBeTruthy();
    expect(screen.getByRole("img", { name: "QR-код подтверждения устройства" })).toBeTruthy();
  });

  it("closing while the approval is pending sends cancel once and returns to the form", async () => {
    const h = host({ begin: ok(challenge()), cancel: ok({}) });
    const session = new SessionStore();
    const { rerender } = render(<Modal session={session} />);
    await signIn();
    rerender(<Modal session={session} open={false} />);
    await settle();
    await h.release("device_request", ok(ACCOUNT)); // the poll in flight answers too late
    rerender(<Modal session={session} open />);
    await settle();
    expect(cancels(h)).toBe(1);
    expect(session.getSessionUsername()).toBeNull();
    expect((screen.getByPlaceholderText("Имя пользователя") as HTMLInputElement).value).toBe("alice");
    expect((screen.getByPlaceholderText("••••••••") as HTMLInputElement).value).toBe("");
  });

  it("an approved device signs in without any cancel", async () => {
    const h = host({ begin: ok(challenge()), cancel: ok({}) });
    const onSuccess = vi.fn();
    const session = new SessionStore();
    render(<Modal session={session} onSuccess={onSuccess} />);
    await signIn();
    await h.release("device_request", ok(ACCOUNT));
    expect(onSuccess).toHaveBeenCalledTimes(1);
    expect(session.getSessionUsername()).toBe("alice");
    expect(cancels(h)).toBe(0);
  });

  it("dropping the approval puts the focus on the login field", async () => {
    host({ begin: ok(challenge()), cancel: ok({}) });
    render(<Modal session={new SessionStore()} />);
    await signIn();
    const button = screen.getByText("Отменить / войти заново");
    button.focus();
    fireEvent.click(button);
    expect(document.activeElement).toBe(screen.getByPlaceholderText("Имя пользователя"));
  });

  it("outside the launcher the sign-in fails with the desktop text", async () => {
    render(<Modal session={new SessionStore()} />);
    await signIn();
    expect(screen.getByRole("alert").textContent).toBe(AccountErrorMessages.NATIVE_REQUIRED);
  });
});

describe("countdown", () => {
  it.each([
    [65, "Код действует ещё 1:05"],
    [1, "Код действует ещё 0:01"],
    [600, "Код действует ещё 10:00"],
    [0, "Срок действия кода истёк"],
  ])("%i s left reads %s", (seconds, text) => {
    expect(countdownText(seconds)).toBe(text);
  });

  it("rounds a remainder up to the next whole second", async () => {
    host({ begin: ok({ telegramDeepLink: LINK, expiresAt: new Date(NOW + 200).toISOString() }) });
    render(<Modal session={new SessionStore()} />);
    await signIn();
    expect(screen.getByText("Код действует ещё 0:01")).toBeTruthy();
  });
});

describe("password reset", () => {
  const ticket = {
    launcherToken: "t".repeat(43),
    telegramDeepLink: `https://t.me/quelmarin_bot?start=pw_${"a".repeat(43)}`,
    expiresAt: new Date(NOW + 600_000).toISOString(),
  };

  /** Fills the repetition and submits the code step. */
  async function submitCode(repeat: string) {
    fireEvent.change(screen.getByLabelText("Повторите новый пароль"), { target: { value: repeat } });
    fireEvent.click(screen.getByText("Сохранить новый пароль"));
    await settle();
  }

  async function toCodeStep(h: FakeHost) {
    fireEvent.click(screen.getByText("Забыли пароль?"));
    fireEvent.change(screen.getByLabelText("Логин"), { target: { value: " alice " } });
    fireEvent.click(screen.getByText("Продолжить"));
    await h.release("account_request", ok(ticket));
    fireEvent.change(screen.getByLabelText("Код из Telegram"), { target: { value: "abcde-12345" } });
    fireEvent.change(screen.getByLabelText("Новый пароль"), { target: { value: "x".repeat(12) } });
  }

  it.each([
    ["its first step", () => fireEvent.click(screen.getByText("Забыли пароль?"))],
    ["its code step", toCodeStep],
  ])("going back to sign-in from %s puts the focus on the login field", async (_, reach) => {
    const h = installFakeHost();
    render(<Modal session={new SessionStore()} />);
    await reach(h);
    const back = screen.getByText("Вернуться ко входу");
    back.focus();
    fireEvent.click(back);
    expect(document.activeElement).toBe(screen.getByPlaceholderText("Имя пользователя"));
  });

  it("a repetition that differs is caught before any request", async () => {
    const h = installFakeHost();
    render(<Modal session={new SessionStore()} />);
    await toCodeStep(h);
    await submitCode("y".repeat(12));
    expect(screen.getByRole("alert").textContent).toBe("Пароли не совпадают.");
    expect(h.count("account_request")).toBe(1);
  });

  it("a second submission while the first runs is ignored", async () => {
    const h = installFakeHost();
    render(<Modal session={new SessionStore()} />);
    fireEvent.click(screen.getByText("Забыли пароль?"));
    fireEvent.change(screen.getByLabelText("Логин"), { target: { value: "alice" } });
    const form = screen.getByLabelText("Логин").closest("form") as HTMLFormElement;
    fireEvent.submit(form);
    fireEvent.submit(form);
    await settle();
    expect(h.count("account_request")).toBe(1);
  });

  it("a finished reset returns to sign-in with the login and the notice", async () => {
    const h = installFakeHost();
    render(<Modal session={new SessionStore()} />);
    await toCodeStep(h);
    await submitCode("x".repeat(12));
    expect(h.calls.at(-1)?.args).toEqual({
      request: {
        operation: "resetcomplete",
        reset: { launcherToken: "t".repeat(43), code: "ABCDE-12345", password: "x".repeat(12) },
      },
    });
    await h.release("account_request", ok({ status: "PASSWORD_RESET" }));
    expect(screen.getByText("Пароль обновлён. Войдите с новым паролем и подтвердите устройство.")).toBeTruthy();
    expect((screen.getByPlaceholderText("Имя пользователя") as HTMLInputElement).value).toBe("alice");
    expect(document.activeElement).toBe(screen.getByPlaceholderText("Имя пользователя"));
  });

  it("a failed completion shows its text and empties both password fields", async () => {
    const h = installFakeHost();
    render(<Modal session={new SessionStore()} />);
    await toCodeStep(h);
    await submitCode("x".repeat(12));
    await h.release("account_request", { status: 400, body: { code: "INVALID_PASSWORD_RESET" } });
    expect(screen.getByRole("alert").textContent).toBe(AccountErrorMessages.INVALID_PASSWORD_RESET);
    expect((screen.getByLabelText("Новый пароль") as HTMLInputElement).value).toBe("");
    expect((screen.getByLabelText("Повторите новый пароль") as HTMLInputElement).value).toBe("");
    expect((screen.getByLabelText("Код из Telegram") as HTMLInputElement).value).toBe("abcde-12345");
  });
});
