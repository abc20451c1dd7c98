import { useEffect, useRef, useState, type FormEvent } from "react";
import { KeyRound, ShieldCheck, User } from "lucide-react";
import { accountErrorMessage, isCancellation } from "../account/accountError";
import { DeviceClient, type DeviceChallenge } from "../session/deviceClient";
import { sessionStore as defaultStore, type SessionStore } from "../session/sessionStore";
import { AccessSteps } from "./AccessSteps";
import { CodeCountdown, timeOfDay } from "./CodeCountdown";
import { DeepLinkQr } from "./DeepLinkQr";
import { Field } from "./Field";
import { ModalLayer } from "./ModalLayer";
import { PasswordField } from "./PasswordField";
import { PasswordResetForm } from "./PasswordResetForm";
import { Button } from "../controls/Button";

export const APPROVAL_POLL_MS = 3000;
const APPROVAL_EXPIRED = "Запрос устройства истёк. Выполните вход заново.";

export interface LoginModalProps {
  open: boolean;
  initialUsername: string;
  onClose: () => void;
  onSuccess: () => void;
  onRegister: () => void;
  session?: SessionStore;
}

export function LoginModal({ open, initialUsername, onClose, onSuccess, onRegister, session = defaultStore }: LoginModalProps) {
  const [username, setUsername] = useState(() => session.getRememberedUsername());
  const [password, setPassword] = useState("");
  const [remember, setRemember] = useState(true);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const [resetMode, setResetMode] = useState(false);
  const [resetDone, setResetDone] = useState(false);
  const [challenge, setChallenge] = useState<DeviceChallenge | null>(null);
  const begin = useRef<AbortController | null>(null);
  const onSuccessRef = useRef(onSuccess);
  onSuccessRef.current = onSuccess;

  useEffect(() => {
    if (open) {
      setError("");
      return;
    }
    begin.current?.abort();
    begin.current = null;
    setPassword("");
    setBusy(false);
    setChallenge(null);
    setResetMode(false);
    setResetDone(false);
  }, [open]);

  useEffect(() => {
    if (initialUsername !== "") setUsername(initialUsername);
  }, [initialUsername]);

  useEffect(() => () => begin.current?.abort(), []);

  // Approval polling: one poll at a time, the next planned 3 s after the previous answer.
  useEffect(() => {
    if (!open || !challenge) return;
    const controller = new AbortController();
    let timer: ReturnType<typeof setTimeout> | undefined;
    let finished = false;
    const tick = async () => {
      if (Date.now() >= Date.parse(challenge.expiresAt)) {
        setError(APPROVAL_EXPIRED);
        return;
      }
      try {
        const account = await session.finishDevice(controller.signal);
        if (controller.signal.aborted) return;
        if (account) {
          finished = true;
          setChallenge(null);
          onSuccessRef.current();
          return;
        }
      } catch (failure) {
        if (controller.signal.aborted || isCancellation(failure)) return;
        setError(accountErrorMessage(failure));
      }
      timer = setTimeout(() => void tick(), APPROVAL_POLL_MS);
    };
    void tick();
    return () => {
      controller.abort();
      clearTimeout(timer);
      // The core forgets an approval that nobody waits for any more.
      if (!finished) void DeviceClient.cancel().catch(() => {});
    };
  }, [open, challenge, session]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    setError("");
    begin.current?.abort();
    const controller = new AbortController();
    begin.current = controller;
    try {
      const next = await session.login({ username, password, remember }, controller.signal);
      if (!controller.signal.aborted) setChallenge(next);
    } catch (failure) {
      if (!controller.signal.aborted && !isCancellation(failure)) setError(accountErrorMessage(failure));
    } finally {
      if (!controller.signal.aborted) {
        setPassword("");
        setBusy(false);
      }
    }
  };

  const startReset = () => {
    setPassword("");
    setError("");
    setResetDone(false);
    setResetMode(true);
  };

  const label = resetMode ? "Восстановление пароля" : "Вход в QUELMARIN";
  const hasError = error !== "";

  return (
    <ModalLayer open={open} onClose={onClose} backdropLabel="Закрыть вход" label={label} className="login-modal">
        <div className="login-emblem" aria-hidden="true">
          <KeyRound />
        </div>
        {resetMode && open ? (
          <PasswordResetForm
            initialUsername={username}
            onBack={() => setResetMode(false)}
            onComplete={(name) => {
              setUsername(name);
              setResetMode(false);
              setResetDone(true);
            }}
          />
        ) : (
          <>
            {!challenge ? (
              <>
                <AccessSteps step={0} />
                <h2>Вход в аккаунт</h2>
                <p>Первый вход на этом ПК нужно подтвердить в Telegram. Затем Launcher будет входить автоматически.</p>
                {resetDone && (
                  <p role="status">Пароль обновлён. Войдите с новым паролем и подтвердите устройство.</p>
                )}
                <form onSubmit={submit} noValidate>
                  <Field label="ЛОГИН" icon={User} className={hasError ? "has-error" : undefined}>
                    <input
                      autoFocus
                      autoComplete="username"
                      placeholder="Имя пользователя"
                      value={username}
                      onChange={(e) => setUsername(e.target.value)}
                    />
                  </Field>
                  <PasswordField
                    autoComplete="current-password"
                    placeholder="••••••••"
                    value={password}
                    onChange={setPassword}
                    className={hasError ? "has-error" : undefined}
                  />
                  <div className="login-options">
                    <Button
                      type="button"
                      className={remember ? "mock-check is-checked" : "mock-check"}
                      aria-pressed={remember}
                      onClick={() => setRemember((r) => !r)}
                    >
                      {" Запомнить логин"}
                    </Button>
                    <Button type="button" className="text-button" disabled={busy} onClick={startReset}>
                      Забыли пароль?
                    </Button>
                  </div>
                  <p className={hasError ? "login-error is-visible" : "login-error"} role="alert">
                    {hasError ? error : "Проверьте введённые данные"}
                  </p>
                  <Button type="submit" className="login-submit" disabled={busy || username === "" || password === ""}>
                    {busy ? (
                      <>
                        <span className="login-spinner" aria-hidden="true" />
                        Проверяем доступ…
                      </>
                    ) : (
                      <>
                        <ShieldCheck aria-hidden="true" />
                        Войти в аккаунт
                      </>
                    )}
                  </Button>
                </form>
              </>
            ) : (
              <div className="phone-verification">
                <AccessSteps step={1} />
                <h2>Подтверждение устройства</h2>
                <p>Первый вход на этом ПК нужно подтвердить в Telegram. Затем Launcher будет входить автоматически.</p>
                <CodeCountdown expiresAt={challenge.expiresAt} />
                <DeepLinkQr link={challenge.telegramDeepLink} size={176} label="QR-код подтверждения устройства" />
                <p>
                  Отсканируйте QR телефоном. В своём Telegram нажмите «Подтвердить устройство». Подтверждайте только
                  свой запрос.
                </p>
                <p className="login-note">Действует до {timeOfDay(challenge.expiresAt)}. Ожидаем подтверждение…</p>
                {hasError && (
                  <p className="login-error is-visible" role="alert">
                    {error}
                  </p>
                )}
                <Button
                  type="button"
                  className="auth-switch"
                  onClick={() => {
                    setChallenge(null);
                    setError("");
                  }}
                >
                  Отменить / войти заново
                </Button>
              </div>
            )}
            <Button type="button" className="auth-switch" onClick={onRegister}>
              Нет аккаунта? <strong>Зарегистрироваться</strong>
            </Button>
            <p className="login-note">Отозвать доступ устройства можно в Telegram → Аккаунт → Устройства.</p>
          </>
        )}
    </ModalLayer>
  );
}
