import { useEffect, useRef, useState } from "react";
import { call, type LauncherUpdateInfo } from "../commands";
import { inHostMarker } from "../host";
import { usePolling } from "../polling/usePolling";
import { Button } from "../controls/Button";

type UpdateCheck = LauncherUpdateInfo;

export const UPDATE_WAIT_MS = 2000;

// The start sequence runs once per page life, however often the panel is mounted.
let started = false;

/** Lets tests start a fresh page life. */
export function resetLauncherUpdateStart(): void {
  started = false;
}

export function LauncherUpdatePanel({ onRequired }: { onRequired: (required: boolean) => void }) {
  const [built, setBuilt] = useState(false);
  const [check, setCheck] = useState<UpdateCheck | null>(null);
  const [message, setMessage] = useState("");
  const [busy, setBusy] = useState(false);
  const [waiting, setWaiting] = useState(false);
  const [error, setError] = useState(false);
  const [expanded, setExpanded] = useState(false);
  const inFlight = useRef(false);
  const downloaded = useRef(false);
  const lastCheck = useRef<UpdateCheck | null>(null);
  const onRequiredRef = useRef(onRequired);
  onRequiredRef.current = onRequired;

  const required = (c: UpdateCheck | null) => Boolean(c?.available && c.mandatory);

  const installRun = async () => {
    try {
      if (!downloaded.current) {
        setMessage("Автообновление: скачиваем и проверяем Launcher…");
        await call("launcher_update_download");
        downloaded.current = true;
      }
      const game = await call("game_status");
      if (game.state === "RUNNING" || game.state === "STARTING") {
        setWaiting(true);
        setMessage("Закройте Minecraft — Launcher обновится автоматически.");
        return;
      }
      setWaiting(false);
      setMessage("Устанавливаем Launcher. Он автоматически откроется снова…");
      await call("launcher_update_install");
    } catch {
      setError(true);
      setExpanded(true);
      setWaiting(false);
      setMessage("Не удалось установить обновление. Попробуйте ещё раз.");
      onRequiredRef.current(required(lastCheck.current));
    }
  };

  const runCheck = async () => {
    if (inFlight.current) return;
    inFlight.current = true;
    setBusy(true);
    setError(false);
    try {
      const reply = await call("launcher_update_check");
      lastCheck.current = reply;
      setCheck(reply);
      setMessage(reply.available ? "Доступна новая версия лаунчера." : "У вас последняя версия.");
      downloaded.current = false;
      setWaiting(false);
      onRequiredRef.current(required(reply));
      if (reply.available) setExpanded(true);
      if (reply.available && reply.automatic !== false) await installRun();
    } catch {
      setError(true);
      setExpanded(true);
      setMessage("Не удалось проверить обновления. Попробуйте позже.");
    } finally {
      inFlight.current = false;
      setBusy(false);
    }
  };

  const retry = async () => {
    if (inFlight.current) return;
    inFlight.current = true;
    setBusy(true);
    try {
      await installRun();
    } finally {
      inFlight.current = false;
      setBusy(false);
    }
  };
  const retryRef = useRef(retry);
  retryRef.current = retry;
  const checkRef = useRef(runCheck);
  checkRef.current = runCheck;

  useEffect(() => {
    if (started || !inHostMarker()) return;
    started = true;
    void (async () => {
      try {
        await call("launcher_build_info");
        setBuilt(true);
      } catch {
        return; // without build information the panel stays hidden and nothing follows
      }
      try {
        await call("launcher_update_ready");
      } catch {
        setError(true);
        setExpanded(true);
        setMessage("Не удалось подтвердить обновление; рабочая версия сохранена");
        return;
      }
      await checkRef.current();
    })();
  }, []);

  // While the game runs, a retry every 2 s installs the update soon after the game has ended.
  usePolling(
    async () => {
      await retryRef.current();
      return UPDATE_WAIT_MS;
    },
    { enabled: waiting, firstAfter: UPDATE_WAIT_MS },
  );

  if (!built) return null;
  const available = check?.available === true;
  const summary = busy ? "Обновляем…" : available ? "Доступно обновление" : error ? "Нет связи" : "Обновления";
  const classes = ["launcher-update", expanded && "is-expanded", error && "has-error"].filter(Boolean).join(" ");

  return (
    <section className={classes} aria-label="Обновление Launcher">
      {available && check?.mandatory && (
        <Button
          type="button"
          className="job-primary"
          disabled={busy || waiting}
          onClick={() => {
            setError(false);
            void retry();
          }}
        >
          {waiting ? "Ожидаем выхода из игры" : busy ? "Обновление лаунчера…" : "Обновить лаунчер"}
        </Button>
      )}
      <Button
        type="button"
        className="launcher-update__summary"
        aria-expanded={expanded}
        // The press acts on the panel as drawn: an update of `expanded` still on its way (the
        // check's answer opening the panel) must not turn the player's "open" into "close".
        onClick={() => setExpanded(!expanded)}
      >
        <span className={busy ? "status-light is-busy" : "status-light"} aria-hidden="true" />
        <span className="visually-hidden">{summary}</span>
      </Button>
      {expanded && (
        <div className="launcher-update__body">
          <p className="launcher-update__message" role="status">
            {message}
          </p>
          {available ? (
            <Button
              variant="text"
              className="launcher-update__action"
              disabled={busy || waiting}
              onClick={() => {
                setError(false);
                void retry();
              }}
            >
              {waiting
                ? "Ожидаем закрытия Minecraft"
                : downloaded.current
                  ? "Повторить установку"
                  : "Повторить автообновление"}
            </Button>
          ) : (
            <Button variant="text" className="launcher-update__action" disabled={busy} onClick={() => void runCheck()}>
              Проверить обновления
            </Button>
          )}
          <Button variant="text" className="launcher-update__action" onClick={() => setExpanded(false)}>
            Скрыть
          </Button>
        </div>
      )}
    </section>
  );
}
