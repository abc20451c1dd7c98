import { useEffect, useRef, useState, type FormEvent } from "react";
import { KeyRound, LockKeyhole, User } from "lucide-react";
import { accountErrorMessage } from "../account/accountError";
import { accountClient, openTelegramLink, type PasswordResetTicket } from "../account/accountClient";
import { timeOfDay } from "./CodeCountdown";
import { DeepLinkQr } from "./DeepLinkQr";
import { Field } from "./Field";
import { Button } from "../controls/Button";

export interface PasswordResetFormProps {
  initialUsername: string;
  onBack: () => void;
  onComplete: (username: string) => void;
}

export function PasswordResetForm({ initialUsername, onBack, onComplete }: PasswordResetFormProps) {
  const [username, setUsername] = useState(initialUsername);
  const [ticket, setTicket] = useState<PasswordResetTicket | null>(null);
  const [code, setCode] = useState("");
  const [password, setPassword] = useState("");
  const [repeat, setRepeat] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");
  const running = useRef<AbortController | null>(null);

  useEffect(() => () => running.current?.abort(), []);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (running.current) return;
    setError("");
    if (ticket && password !== repeat) {
      setError("Пароли не совпадают.");
      return;
    }
    const controller = new AbortController();
    running.current = controller;
    setBusy(true);
    try {
      if (ticket) {
        await accountClient.completePasswordReset(ticket, code, password, controller.signal);
        if (!controller.signal.aborted) onComplete(username.trim());
      } else {
        const next = await accountClient.startPasswordReset(username, controller.signal);
        if (!controller.signal.aborted) setTicket(next);
      }
    } catch (failure) {
      if (!controller.signal.aborted) setError(accountErrorMessage(failure));
    } finally {
      running.current = null;
      if (!controller.signal.aborted) {
        setBusy(false);
        setPassword("");
        setRepeat("");
      }
    }
  };

  const restart = () => {
    setTicket(null);
    setCode("");
    setPassword("");
    setRepeat("");
    setError("");
  };

  const openTelegram = () => {
    if (!ticket) return;
    openTelegramLink(ticket.telegramDeepLink).catch(() => setError("Не удалось открыть Telegram. Повторите попытку."));
  };

  return (
    <form className="modal-form" onSubmit={submit} noValidate>
      <h2 className="modal-title">Восстановление пароля</h2>
      {!ticket ? (
        <>
          <p className="modal-text">Введите логин. Для восстановления понадобится Telegram, привязанный к аккаунту.</p>
          <Field label="Логин" icon={User}>
            <input
              className="field__input"
              autoFocus
              autoComplete="username"
              required
              disabled={busy}
              value={username}
              onChange={(e) => setUsername(e.target.value)}
            />
          </Field>
          {error !== "" && (
            <p className="login-error is-visible" role="alert">
              {error}
            </p>
          )}
          <Button type="submit" className="login-submit" disabled={busy || username.trim() === ""}>
            {busy ? "Подождите…" : "Продолжить"}
          </Button>
        </>
      ) : (
        <>
          <p className="modal-text">
            Отсканируйте QR или откройте бота из привязанного Telegram. Нажмите «Старт» и введите код в лаунчере.
          </p>
          <DeepLinkQr link={ticket.telegramDeepLink} size={128} label="QR-код восстановления пароля" />
          <p className="login-note">Запрос действует до {timeOfDay(ticket.expiresAt)}.</p>
          <Button type="button" className="auth-switch" onClick={openTelegram}>
            Открыть Telegram
          </Button>
          <Field label="Код из Telegram" icon={KeyRound}>
            <input
              className="field__input"
              autoFocus
              autoComplete="one-time-code"
              spellCheck={false}
              maxLength={11}
              required
              disabled={busy}
              value={code}
              onChange={(e) => setCode(e.target.value)}
            />
          </Field>
          <Field label="Новый пароль" icon={LockKeyhole}>
            <input
              className="field__input"
              type="password"
              autoComplete="new-password"
              placeholder="Минимум 12 символов"
              required
              disabled={busy}
              value={password}
              onChange={(e) => setPassword(e.target.value)}
            />
          </Field>
          <Field label="Повторите новый пароль" icon={LockKeyhole}>
            <input
              className="field__input"
              type="password"
              autoComplete="new-password"
              required
              disabled={busy}
              value={repeat}
              onChange={(e) => setRepeat(e.target.value)}
            />
          </Field>
          {error !== "" && (
            <p className="login-error is-visible" role="alert">
              {error}
            </p>
          )}
          <Button
            type="submit"
            className="login-submit"
            disabled={busy || code === "" || password === "" || repeat === ""}
          >
            {busy ? "Подождите…" : "Сохранить новый пароль"}
          </Button>
          <Button type="button" className="auth-switch" disabled={busy} onClick={restart}>
            Начать заново
          </Button>
        </>
      )}
      <Button type="button" className="auth-switch" onClick={onBack}>
        Вернуться ко входу
      </Button>
    </form>
  );
}
