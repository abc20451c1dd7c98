import { Check, Copy, Ticket, User } from "lucide-react";
import { useEffect, useReducer, useRef, type FormEvent } from "react";
import { accountClient as defaultClient, type AccountClient, type Registration } from "../account/accountClient";
import { AccountError, accountErrorMessage, isCancellation } from "../account/accountError";
import { usePolling } from "../polling/usePolling";
import { AccessSteps } from "./AccessSteps";
import { CodeCountdown } from "./CodeCountdown";
import { DeepLinkQr } from "./DeepLinkQr";
import { Field } from "./Field";
import { ModalLayer } from "../controls/ModalLayer";
import { PasswordField } from "./PasswordField";
import {
  canRegister,
  NEW_REGISTRATION,
  nextCheckAfter,
  registrationAfter,
  type RegistrationEvent,
  type RegistrationStep,
} from "./registrationFlow";
import { Button } from "../controls/Button";

export { COPY_FAILED, REGISTRATION_POLL_MS, REGISTRATION_RATE_LIMITED_MS } from "./registrationFlow";

const HEADINGS: Record<RegistrationStep, [string, string]> = {
  form: [
    "Создание аккаунта",
    "Введите альфа-ключ, создайте аккаунт и подтвердите его через Telegram. Ключ одноразовый.",
  ],
  pending: [
    "Подтверждение в Telegram",
    "Откройте бота на телефоне и подтвердите регистрацию. Telegram и VPN на компьютере не нужны.",
  ],
  expired: [
    "Подтверждение в Telegram",
    "Получите новый QR/код для этого аккаунта. Если вы уже подтвердили аккаунт, попробуйте вход.",
  ],
  completed: ["Аккаунт подтверждён", "Telegram подтверждён. Теперь войдите с вашим логином и паролем."],
};

export interface RegistrationModalProps {
  open: boolean;
  onClose: () => void;
  onLogin: () => void;
  onSuccess: (login: string) => void;
  client?: AccountClient;
}

/** The bot a deep link opens: its path without the leading "/". */
function botName(link: string): string {
  try {
    return new URL(link).pathname.replace(/^\//, "");
  } catch {
    return "";
  }
}

export function RegistrationModal({
  open,
  onClose,
  onLogin,
  onSuccess,
  client = defaultClient,
}: RegistrationModalProps) {
  const [state, dispatch] = useReducer(registrationAfter, NEW_REGISTRATION);
  const { login, password, alphaKey, busy, error, registration, step, copied } = state;
  const request = useRef<AbortController | null>(null);
  const loginField = useRef<HTMLInputElement>(null);

  useEffect(() => {
    if (open) {
      dispatch({ type: "opened" });
      return;
    }
    request.current?.abort();
    request.current = null;
    dispatch({ type: "closed" });
  }, [open]);

  useEffect(() => () => request.current?.abort(), []);

  // Status checks: one at a time, the next planned after the previous answer.
  const checkNow = usePolling(
    async (signal) => {
      if (!registration) return null;
      let event: RegistrationEvent;
      try {
        const answer = await client.status(registration, signal);
        if (signal.aborted) return null;
        event = { type: "answered", state: answer.state };
      } catch (failure) {
        if (signal.aborted || isCancellation(failure)) return null;
        const status = failure instanceof AccountError ? failure.status : 0;
        event = { type: "checkFailed", error: accountErrorMessage(failure), status };
      }
      dispatch(event);
      return nextCheckAfter(event);
    },
    { enabled: open && registration !== null && step === "pending", restartKey: registration },
  );

  const fresh = () => {
    request.current?.abort();
    const controller = new AbortController();
    request.current = controller;
    return controller;
  };

  /** Runs a register or renewal request: at most one at a time, a newer one cancels the older. */
  const send = async (ask: (signal: AbortSignal) => Promise<Registration>, ended: RegistrationEvent) => {
    dispatch({ type: "sent" });
    const controller = fresh();
    try {
      const next = await ask(controller.signal);
      if (!controller.signal.aborted) dispatch({ type: "held", registration: next });
    } catch (failure) {
      if (!controller.signal.aborted && !isCancellation(failure)) {
        dispatch({ type: "refused", error: accountErrorMessage(failure) });
      }
    } finally {
      if (!controller.signal.aborted) dispatch(ended);
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    void send((signal) => client.register(login, password, alphaKey, signal), { type: "registerEnded" });
  };

  const renew = () => {
    if (!registration || busy) return;
    void send((signal) => client.restart(registration, signal), { type: "renewEnded" });
  };

  const copyCode = async () => {
    if (!registration) return;
    try {
      await navigator.clipboard.writeText(registration.verificationCode);
      dispatch({ type: "copied" });
    } catch {
      dispatch({ type: "copyFailed" });
    }
  };

  const hasError = error !== "";
  const [heading, text] = HEADINGS[step];
  // The error line keeps its place: with no error it holds a quiet text, drawn invisible.
  const errorLine = (quiet: string) => (
    <p className={hasError ? "login-error register-error is-visible" : "login-error register-error"} role="alert">
      {hasError ? error : quiet}
    </p>
  );

  return (
    <ModalLayer
      open={open}
      onClose={onClose}
      backdropLabel="Закрыть регистрацию"
      label="Регистрация в QUELMARIN"
      className="register-modal"
      firstFocus={loginField}
    >
      <div className="login-emblem register-emblem" aria-hidden="true">
        <Ticket />
      </div>
      <AccessSteps step={step === "form" ? 0 : step === "completed" ? 2 : 1} />
      <h2 className="modal-title">{heading}</h2>
      <p className="modal-text">{text}</p>
      {step === "form" && (
        <form className="modal-form" onSubmit={submit} noValidate>
          <Field label="АЛЬФА-КЛЮЧ" icon={Ticket}>
            <input
              className="field__input"
              type="password"
              aria-label="Альфа-ключ"
              autoComplete="off"
              spellCheck={false}
              placeholder="Ваш одноразовый альфа-ключ"
              value={alphaKey}
              disabled={busy}
              onChange={(e) => dispatch({ type: "typed", field: "alphaKey", value: e.target.value })}
            />
          </Field>
          <Field label="ЛОГИН АККАУНТА" icon={User}>
            <input
              className="field__input"
              ref={loginField}
              autoComplete="username"
              placeholder="3–32 символа, начиная с буквы"
              value={login}
              disabled={busy}
              onChange={(e) => dispatch({ type: "typed", field: "login", value: e.target.value })}
            />
          </Field>
          <PasswordField
            autoComplete="new-password"
            placeholder="Минимум 12 символов"
            value={password}
            disabled={busy}
            onChange={(value) => dispatch({ type: "typed", field: "password", value })}
          />
          {errorLine("Подтверждение обязательно")}
          <Button type="submit" className="login-submit" disabled={!canRegister(state)} aria-busy={busy}>
            {busy ? (
              <>
                <span className="login-spinner" aria-hidden="true" />
                Создаём аккаунт…
              </>
            ) : (
              <>
                <Ticket className="login-submit__icon" aria-hidden="true" />
                Создать профиль
              </>
            )}
          </Button>
        </form>
      )}
      {step === "pending" && registration && (
        <>
          <div className="phone-verification">
            <DeepLinkQr
              link={registration.telegramDeepLink}
              size={176}
              level="M"
              quietZone={4}
              label="QR-код подтверждения регистрации"
            />
            <p className="verification-code">{registration.verificationCode}</p>
            <Button type="button" className="text-button" onClick={() => void copyCode()}>
              {copied ? (
                <Check className="button-icon" aria-hidden="true" />
              ) : (
                <Copy className="button-icon" aria-hidden="true" />
              )}
              {copied ? "Код скопирован" : "Скопировать код"}
            </Button>
          </div>
          <p className="login-note">
            Отсканируйте QR телефоном. Или откройте @{botName(registration.telegramDeepLink)} и отправьте /code{" "}
            {registration.verificationCode}. Нажмите «Подтвердить регистрацию» в боте.
          </p>
          <CodeCountdown expiresAt={registration.expiresAt} />
          <p className="login-note">Оставьте это окно открытым до подтверждения.</p>
          {errorLine("Ожидаем подтверждение…")}
          {hasError && (
            <Button
              type="button"
              className="auth-switch"
              onClick={() => {
                dispatch({ type: "retried" });
                checkNow();
              }}
            >
              Повторить проверку
            </Button>
          )}
        </>
      )}
      {step === "completed" && (
        <Button type="button" className="login-submit" onClick={() => onSuccess(login)}>
          Перейти ко входу
        </Button>
      )}
      {step === "expired" && (
        <>
          <p className="login-error register-error is-visible" role="alert">
            {error}
          </p>
          {registration && (
            <Button type="button" className="login-submit" disabled={busy} onClick={renew}>
              {busy ? "Обновляем…" : "Получить новый QR/код"}
            </Button>
          )}
        </>
      )}
      <Button type="button" className="auth-switch" onClick={onLogin}>
        Уже зарегистрированы? <strong>Войти</strong>
      </Button>
      <p className="login-note">Пароль не сохраняется. Telegram username не является идентификатором аккаунта.</p>
    </ModalLayer>
  );
}
