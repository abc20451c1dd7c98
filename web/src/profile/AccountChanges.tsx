import { KeyRound, Pencil, X } from "lucide-react";
import { useEffect, useState, type FormEvent } from "react";
import { isPasswordAcceptable } from "../account/accountClient";
import { call } from "../commands";
import { errorText } from "../host";
import type { PlayerProfile } from "./launcherProfile";
import { Button } from "../controls/Button";

export const ProfileChangeMessages: Record<string, string> = {
  INVALID_DEVICE: "Войдите в аккаунт заново.",
  INVALID_NICKNAME:
    "Используйте от 3 до 16 латинских букв, цифр или знаков подчёркивания. Служебные ники зарезервированы.",
  NAME_TAKEN: "Этот ник уже занят.",
  NO_CHARACTER: "Сначала войдите на игровой сервер.",
  RENAME_COOLDOWN: "Срок следующей смены ещё не наступил. Обновите профиль.",
  INVALID_PASSWORD: "Нужно не меньше 12 символов и не больше 72 байт в UTF-8.",
  INCORRECT_PASSWORD: "Текущий пароль указан неверно.",
  PASSWORD_UNCHANGED: "Новый пароль должен отличаться от текущего.",
  RATE_LIMITED: "Слишком много попыток. Повторите через пять минут.",
  UPDATE_REQUIRED: "Эта функция станет доступна после обновления сервера.",
};
export const CHANGE_FAILED = "Не удалось подтвердить изменение. Проверьте соединение и обновите профиль.";
const DAY_MS = 86_400_000;

function changeMessage(code: string): string {
  return Object.hasOwn(ProfileChangeMessages, code) ? ProfileChangeMessages[code] : CHANGE_FAILED;
}

function time(value: unknown): number {
  if (typeof value !== "string") return -Infinity;
  const parsed = Date.parse(value);
  return Number.isFinite(parsed) ? parsed : -Infinity;
}

type Form = "nickname" | "password" | null;

export interface AccountChangesProps {
  owner: string;
  player: PlayerProfile;
  onRefresh: () => void;
}

/** The nickname and password changes of the signed-in account. */
export function AccountChanges({ owner, player, onRefresh }: AccountChangesProps) {
  const [form, setForm] = useState<Form>(null);
  const [busy, setBusy] = useState(false);
  const [notice, setNotice] = useState("");
  const [error, setError] = useState("");
  const [lastRename, setLastRename] = useState<string | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const linked = Boolean(player.minecraftUuid);
  const nextRename = Math.max(time(player.nextRenameAt), time(lastRename));
  const coolingDown = nextRename > now;

  // Reads the clock again when the cooldown ends, at most a day ahead so no timer overflows.
  useEffect(() => {
    if (!coolingDown) return;
    const timer = setTimeout(() => setNow(Date.now()), Math.min(nextRename - now, DAY_MS));
    return () => clearTimeout(timer);
  }, [coolingDown, nextRename, now]);

  const toggle = (next: Exclude<Form, null>) => {
    setNotice("");
    setError("");
    setForm(form === next ? null : next);
  };

  const refuse = (failure: unknown) => {
    const code = errorText(failure);
    if (code === "RENAME_COOLDOWN" || code === "INVALID_DEVICE") onRefresh();
    setError(changeMessage(code));
  };

  const changeNickname = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    const nickname = String(new FormData(event.currentTarget).get("nickname") ?? "").trim();
    if (!/^[A-Za-z0-9_]{3,16}$/.test(nickname) || /^ps[a-z0-9]{14}$/i.test(nickname)) {
      setError(ProfileChangeMessages.INVALID_NICKNAME);
      return;
    }
    if (nickname === player.username) {
      setError("Введите новый игровой ник.");
      return;
    }
    setError("");
    setBusy(true);
    try {
      const reply = await call("change_profile", { owner, change: { kind: "nickname", nickname } });
      if (!reply || reply.nickname !== nickname) {
        // The backend may still have applied it: the reload shows what is true.
        setError(CHANGE_FAILED);
        onRefresh();
        return;
      }
      setLastRename(typeof reply.nextRenameAt === "string" ? reply.nextRenameAt : null);
      setNow(Date.now());
      setNotice(`Ник ${nickname} появится при следующем входе на сервер.`);
      onRefresh();
      setForm(null);
    } catch (failure) {
      refuse(failure);
    } finally {
      setBusy(false);
    }
  };

  const changePassword = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    const data = new FormData(event.currentTarget);
    const current = String(data.get("current") ?? "");
    const replacement = String(data.get("replacement") ?? "");
    const confirm = String(data.get("confirm") ?? "");
    if (replacement !== confirm) return setError("Новые пароли не совпадают.");
    if (replacement === current) return setError(ProfileChangeMessages.PASSWORD_UNCHANGED);
    if (!isPasswordAcceptable(replacement)) return setError(ProfileChangeMessages.INVALID_PASSWORD);
    setError("");
    setBusy(true);
    try {
      await call("change_profile", { owner, change: { kind: "password", current, replacement } });
      setNotice("Пароль изменён.");
      setForm(null);
    } catch (failure) {
      refuse(failure);
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="account-changes cabinet-box" aria-label="Управление аккаунтом">
      <div className="change-actions">
        <Button
          variant="secondary"
          aria-expanded={form === "nickname"}
          disabled={busy || coolingDown || !linked}
          onClick={() => toggle("nickname")}
        >
          <Pencil className="button-icon" aria-hidden="true" /> Изменить ник
        </Button>
        <Button
          variant="secondary"
          aria-expanded={form === "password"}
          disabled={busy}
          onClick={() => toggle("password")}
        >
          <KeyRound className="button-icon" aria-hidden="true" /> Сменить пароль
        </Button>
      </div>
      {linked && coolingDown && (
        <p className="change-hint">Следующая смена ника — {new Date(nextRename).toLocaleString("ru-RU")}</p>
      )}
      {!linked && <p className="change-hint">Смена ника доступна после первого входа в игру.</p>}
      <p className="change-notice" role="status">
        {notice}
      </p>
      {form !== null && (
        // Each form is its own element: switching forms never hands one form's typed text (a
        // password) to the other's fields, and every opening starts empty with focus on its first field.
        <form
          key={form}
          className="change-form"
          onSubmit={(e) => void (form === "nickname" ? changeNickname(e) : changePassword(e))}
        >
          <Button
            variant="icon"
            className="change-close"
            aria-label="Отменить изменение"
            title="Отменить изменение"
            disabled={busy}
            onClick={() => setForm(null)}
          >
            <X className="icon-button__icon" aria-hidden="true" />
          </Button>
          {form === "nickname" ? (
            <>
              <label className="change-field">
                <span>Новый игровой ник</span>
                <input
                  className="change-input"
                  name="nickname"
                  autoFocus
                  placeholder={player.username}
                  maxLength={16}
                  autoComplete="off"
                  autoCapitalize="off"
                  spellCheck={false}
                  required
                />
              </label>
              <p className="change-hint">
                От 3 до 16 символов · A–Z, 0–9 и _. Менять ник можно раз в месяц. Логин останется прежним.
              </p>
            </>
          ) : (
            <>
              <label className="change-field">
                <span>Текущий пароль</span>
                <input
                  className="change-input"
                  name="current"
                  type="password"
                  autoFocus
                  autoComplete="current-password"
                  required
                />
              </label>
              <label className="change-field">
                <span>Новый пароль</span>
                <input
                  className="change-input"
                  name="replacement"
                  type="password"
                  autoComplete="new-password"
                  required
                />
              </label>
              <label className="change-field">
                <span>Повторите новый пароль</span>
                <input className="change-input" name="confirm" type="password" autoComplete="new-password" required />
              </label>
              <p className="change-hint">Минимум 12 символов, до 72 байт в UTF-8.</p>
            </>
          )}
          {error !== "" && (
            <p className="change-error" role="alert">
              {error}
            </p>
          )}
          <Button
            type="submit"
            variant="accent"
            className="change-submit"
            disabled={busy || (form === "nickname" && coolingDown)}
          >
            {busy ? "Сохраняем…" : form === "nickname" ? "Сохранить ник" : "Сохранить пароль"}
          </Button>
        </form>
      )}
    </section>
  );
}
