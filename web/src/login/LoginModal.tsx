import { useEffect, useLayoutEffect, useReducer, useRef, useState, type FormEvent } from "react";
import { KeyRound, ShieldCheck, User } from "lucide-react";
import { accountErrorMessage, isCancellation } from "../account/accountError";
import { usePolling } from "../polling/usePolling";
import { DeviceClient } from "../session/deviceClient";
import { sessionStore as defaultStore, type SessionStore } from "../session/sessionStore";
import { AccessSteps } from "./AccessSteps";
import { CodeCountdown, timeOfDay } from "./CodeCountdown";
import { DeepLinkQr } from "./DeepLinkQr";
import { Field } from "./Field";
import { APPROVAL_POLL_MS, canSignIn, loginAfter, newLogin } from "./loginFlow";
import { ModalLayer } from "../controls/ModalLayer";
import { PasswordField } from "./PasswordField";
import { PasswordResetForm } from "./PasswordResetForm";
import { Button } from "../controls/Button";

export { APPROVAL_POLL_MS } from "./loginFlow";

export interface LoginModalProps {
  open: boolean;
  initialUsername: string;
  onClose: () => void;
  onSuccess: () => void;
  onRegister: () => void;
  session?: SessionStore;
}

export function LoginModal({
  open,
  initialUsername,
  onClose,
  onSuccess,
  onRegister,
  session = defaultStore,
}: LoginModalProps) {
  const [state, dispatch] = useReducer(loginAfter, session, (store) => newLogin(store.getRememberedUsername()));
  const { username, password, remember, busy, error, resetMode, resetDone, challenge } = state;
  const begin = useRef<AbortController | null>(null);
  const loginField = useRef<HTMLInputElement>(null);
  const approvalFinished = useRef(false);
  const onSuccessRef = useRef(onSuccess);
  onSuccessRef.current = onSuccess;

  useEffect(() => {
    if (open) {
      dispatch({ type: "opened" });
      return;
    }
    begin.current?.abort();
    begin.current = null;
    dispatch({ type: "closed" });
  }, [open]);

  // A login handed over by the registration is taken during render, so the dialog's first frame
  // already shows it (an effect would paint one frame with the old field first).
  const [takenName, setTakenName] = useState("");
  if (takenName !== initialUsername) {
    setTakenName(initialUsername);
    dispatch({ type: "named", username: initialUsername });
  }

  useEffect(() => () => begin.current?.abort(), []);

  // Back on the form from another step (the password reset or the device approval), the keyboard
  // goes to the login field: the control that held it went away with that step.
  const step = resetMode ? "reset" : challenge ? "approval" : "form";
  const lastStep = useRef(step);
  useLayoutEffect(() => {
    if (open && step === "form" && lastStep.current !== "form") loginField.current?.focus();
    lastStep.current = step;
  }, [open, step]);

  // Approval polling: one poll at a time, the next planned 3 s after the previous answer.
  const waiting = open && challenge !== null;
  usePolling(
    async (signal) => {
      if (!challenge) return null;
      if (Date.now() >= Date.parse(challenge.expiresAt)) {
        dispatch({ type: "expired" });
        return null;
      }
      try {
        const account = await session.finishDevice(signal);
        if (signal.aborted) return null;
        if (account) {
          approvalFinished.current = true;
          dispatch({ type: "approved" });
          onSuccessRef.current();
          return null;
        }
      } catch (failure) {
        if (signal.aborted || isCancellation(failure)) return null;
        dispatch({ type: "pollFailed", error: accountErrorMessage(failure) });
      }
      return APPROVAL_POLL_MS;
    },
    { enabled: waiting, restartKey: challenge },
  );

  // The core forgets an approval that nobody waits for any more.
  useEffect(() => {
    if (!waiting) return;
    approvalFinished.current = false;
    return () => {
      if (!approvalFinished.current) void DeviceClient.cancel().catch(() => {});
    };
  }, [waiting, challenge]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (busy) return;
    dispatch({ type: "sent" });
    begin.current?.abort();
    const controller = new AbortController();
    begin.current = controller;
    try {
      const next = await session.login({ username, password, remember }, controller.signal);
      if (!controller.signal.aborted) dispatch({ type: "challenged", challenge: next });
    } catch (failure) {
      if (!controller.signal.aborted && !isCancellation(failure)) {
        dispatch({ type: "refused", error: accountErrorMessage(failure) });
      }
    } finally {
      if (!controller.signal.aborted) dispatch({ type: "sendEnded" });
    }
  };

  const label = resetMode ? "Восстановление пароля" : "Вход в QUELMARIN";
  const hasError = error !== "";

  return (
    <ModalLayer
      open={open}
      onClose={onClose}
      backdropLabel="Закрыть вход"
      label={label}
      className="sign-in-modal"
      firstFocus={loginField}
    >
      <div className="login-emblem" aria-hidden="true">
        <KeyRound />
      </div>
      {resetMode && open ? (
        <PasswordResetForm
          initialUsername={username}
          onBack={() => dispatch({ type: "resetLeft" })}
          onComplete={(name) => dispatch({ type: "resetCompleted", username: name })}
        />
      ) : (
        <>
          {!challenge ? (
            <>
              <AccessSteps step={0} />
              <h2 className="modal-title">Вход в аккаунт</h2>
              <p className="modal-text">
                Первый вход на этом ПК нужно подтвердить в Telegram. Затем Launcher будет входить автоматически.
              </p>
              {resetDone && (
                <p className="modal-text" role="status">
                  Пароль обновлён. Войдите с новым паролем и подтвердите устройство.
                </p>
              )}
              <form className="modal-form" onSubmit={submit} noValidate>
                <Field label="ЛОГИН" icon={User} className={hasError ? "has-error" : undefined}>
                  <input
                    className="field__input"
                    ref={loginField}
                    autoComplete="username"
                    placeholder="Имя пользователя"
                    value={username}
                    onChange={(e) => dispatch({ type: "typed", field: "username", value: e.target.value })}
                  />
                </Field>
                <PasswordField
                  autoComplete="current-password"
                  placeholder="••••••••"
                  value={password}
                  onChange={(value) => dispatch({ type: "typed", field: "password", value })}
                  className={hasError ? "has-error" : undefined}
                />
                <div className="login-options">
                  <Button
                    type="button"
                    className={remember ? "mock-check is-checked" : "mock-check"}
                    aria-pressed={remember}
                    onClick={() => dispatch({ type: "rememberToggled" })}
                  >
                    {" Запомнить логин"}
                  </Button>
                  <Button
                    type="button"
                    className="text-button"
                    disabled={busy}
                    onClick={() => dispatch({ type: "resetStarted" })}
                  >
                    Забыли пароль?
                  </Button>
                </div>
                <p className={hasError ? "login-error is-visible" : "login-error"} role="alert">
                  {hasError ? error : "Проверьте введённые данные"}
                </p>
                <Button type="submit" className="login-submit" disabled={!canSignIn(state)} aria-busy={busy}>
                  {busy ? (
                    <>
                      <span className="login-spinner" aria-hidden="true" />
                      Проверяем доступ…
                    </>
                  ) : (
                    <>
                      <ShieldCheck className="login-submit__icon" aria-hidden="true" />
                      Войти в аккаунт
                    </>
                  )}
                </Button>
              </form>
            </>
          ) : (
            <div className="phone-verification">
              <AccessSteps step={1} />
              <h2 className="modal-title">Подтверждение устройства</h2>
              <p className="modal-text">
                Первый вход на этом ПК нужно подтвердить в Telegram. Затем Launcher будет входить автоматически.
              </p>
              <CodeCountdown expiresAt={challenge.expiresAt} />
              <DeepLinkQr link={challenge.telegramDeepLink} size={176} label="QR-код подтверждения устройства" />
              <p className="modal-text">
                Отсканируйте QR телефоном. В своём Telegram нажмите «Подтвердить устройство». Подтверждайте только свой
                запрос.
              </p>
              <p className="login-note">Действует до {timeOfDay(challenge.expiresAt)}. Ожидаем подтверждение…</p>
              {hasError && (
                <p className="login-error is-visible" role="alert">
                  {error}
                </p>
              )}
              <Button type="button" className="auth-switch" onClick={() => dispatch({ type: "approvalDropped" })}>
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
