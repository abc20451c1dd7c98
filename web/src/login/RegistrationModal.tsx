import { Check, Copy, Ticket, User } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { accountClient as defaultClient, type AccountClient, type Registration } from "../account/accountClient";
import { AccountError, AccountErrorMessages, accountErrorMessage, isCancellation } from "../account/accountError";
import { AccessSteps } from "./AccessSteps";
import { CodeCountdown } from "./CodeCountdown";
import { DeepLinkQr } from "./DeepLinkQr";
import { Field } from "./Field";
import { ModalLayer } from "./ModalLayer";
import { PasswordField } from "./PasswordField";
import { Button } from "../controls/Button";

export const REGISTRATION_POLL_MS = 3000;
export const REGISTRATION_RATE_LIMITED_MS = 15_000;
export const COPY_FAILED = "Не удалось скопировать. Введите код с экрана вручную.";

type Step = "form" | "pending" | "completed" | "expired";

const HEADINGS: Record<Step, [string, string]> = {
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

export function RegistrationModal({ open, onClose, onLogin, onSuccess, client = defaultClient }: RegistrationModalProps) {
  const [login, setLogin] = useState("");
  const [password, setPassword] = useState("");
  const [alphaKey, setAlphaKey] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [registration, setRegistration] = useState<Registration | null>(null);
  const [step, setStep] = useState<Step>("form");
  const [checks, setChecks] = useState(0);
  const [copied, setCopied] = useState(false);
  const request = useRef<AbortController | null>(null);

  useEffect(() => {
    if (open) {
      setError("");
      return;
    }
    request.current?.abort();
    request.current = null;
    setPassword("");
    setAlphaKey("");
    setRegistration(null);
    setStep("form");
    setBusy(false);
  }, [open]);

  useEffect(() => () => request.current?.abort(), []);

  // Status checks: one at a time, the next planned after the previous answer.
  useEffect(() => {
    if (!open || !registration || step !== "pending") return;
    const controller = new AbortController();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const check = async () => {
      try {
        const answer = await client.status(registration, controller.signal);
        if (controller.signal.aborted) return;
        setError("");
        if (answer.state === "COMPLETED") {
          setRegistration(null);
          setStep("completed");
          return;
        }
        if (answer.state === "EXPIRED") {
          setStep("expired");
          setError(AccountErrorMessages.REGISTRATION_EXPIRED);
          return;
        }
        timer = setTimeout(() => void check(), REGISTRATION_POLL_MS);
      } catch (failure) {
        if (controller.signal.aborted || isCancellation(failure)) return;
        setError(accountErrorMessage(failure));
        const status = failure instanceof AccountError ? failure.status : 0;
        if (status === 400 || status === 404 || status === 410) setStep("expired");
        else if (status === 429) timer = setTimeout(() => void check(), REGISTRATION_RATE_LIMITED_MS);
      }
    };
    void check();
    return () => {
      controller.abort();
      clearTimeout(timer);
    };
  }, [open, registration, step, checks, client]);

  const fresh = () => {
    request.current?.abort();
    const controller = new AbortController();
    request.current = controller;
    return controller;
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    setError("");
    const controller = fresh();
    try {
      const next = await client.register(login, password, alphaKey, controller.signal);
      if (controller.signal.aborted) return;
      setRegistration(next);
      setStep("pending");
    } catch (failure) {
      if (!controller.signal.aborted && !isCancellation(failure)) setError(accountErrorMessage(failure));
    } finally {
      if (!controller.signal.aborted) {
        setBusy(false);
        setPassword("");
        setAlphaKey("");
      }
    }
  };

  const renew = async () => {
    if (!registration || busy) return;
    setBusy(true);
    setError("");
    setCopied(false);
    const controller = fresh();
    try {
      const next = await client.restart(registration, controller.signal);
      if (controller.signal.aborted) return;
      setRegistration(next);
      setStep("pending");
    } catch (failure) {
      if (!controller.signal.aborted && !isCancellation(failure)) setError(accountErrorMessage(failure));
    } finally {
      if (!controller.signal.aborted) setBusy(false);
    }
  };

  const copyCode = async () => {
    if (!registration) return;
    try {
      await navigator.clipboard.writeText(registration.verificationCode);
      setCopied(true);
    } catch {
      setError(COPY_FAILED);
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
      className="login-modal register-modal"
    >
        <div className="login-emblem register-emblem" aria-hidden="true">
          <Ticket />
        </div>
        <AccessSteps step={step === "form" ? 0 : step === "completed" ? 2 : 1} />
        <h2>{heading}</h2>
        <p>{text}</p>
        {step === "form" && (
          <form onSubmit={submit} noValidate>
            <Field label="АЛЬФА-КЛЮЧ" icon={Ticket}>
              <input
                type="password"
                aria-label="Альфа-ключ"
                autoComplete="off"
                spellCheck={false}
                placeholder="Ваш одноразовый альфа-ключ"
                value={alphaKey}
                disabled={busy}
                onChange={(e) => setAlphaKey(e.target.value)}
              />
            </Field>
            <Field label="ЛОГИН АККАУНТА" icon={User}>
              <input
                autoFocus
                autoComplete="username"
                placeholder="3–32 символа, начиная с буквы"
                value={login}
                disabled={busy}
                onChange={(e) => setLogin(e.target.value)}
              />
            </Field>
            <PasswordField
              autoComplete="new-password"
              placeholder="Минимум 12 символов"
              value={password}
              disabled={busy}
              onChange={setPassword}
            />
            {errorLine("Подтверждение обязательно")}
            <Button
              type="submit"
              className="login-submit"
              disabled={busy || login === "" || password === "" || alphaKey.trim() === ""}
            >
              {busy ? (
                <>
                  <span className="login-spinner" aria-hidden="true" />
                  Создаём аккаунт…
                </>
              ) : (
                <>
                  <Ticket aria-hidden="true" />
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
                {copied ? <Check aria-hidden="true" /> : <Copy aria-hidden="true" />}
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
                  setError("");
                  setChecks((n) => n + 1);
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
              <Button type="button" className="login-submit" disabled={busy} onClick={() => void renew()}>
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
