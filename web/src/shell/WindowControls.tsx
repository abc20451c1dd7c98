import { useEffect, useState } from "react";
import { Maximize2, Minimize2, Minus, PanelRightClose, X } from "lucide-react";
import { hasHost, subscribe, WindowApi, type WindowAction } from "../host";
import { Button } from "../controls/Button";

export const WINDOW_STATE_FAILED = "Не удалось определить состояние окна.";
export const WINDOW_WATCH_FAILED = "Не удалось отслеживать состояние окна.";
export const WINDOW_CHANGE_FAILED = "Не удалось изменить окно. Попробуйте ещё раз.";

export function WindowControls() {
  const [maximized, setMaximized] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState("");

  useEffect(() => {
    let current = true;
    const query = () =>
      WindowApi.isMaximized().then(
        (value) => current && setMaximized(value),
        () => current && setError(WINDOW_STATE_FAILED),
      );
    void query();
    const unsubscribe = subscribe(
      (handler) => WindowApi.onResize(() => handler(undefined)),
      () => void query(),
      () => setError(WINDOW_WATCH_FAILED),
    );
    return () => {
      current = false;
      unsubscribe();
    };
  }, []);

  const press = async (action: WindowAction) => {
    if (busy) return;
    setBusy(true);
    setError("");
    try {
      await WindowApi.run(action);
      if (action === "maximize") setMaximized(await WindowApi.isMaximized());
    } catch {
      setError(WINDOW_CHANGE_FAILED);
    } finally {
      setBusy(false);
    }
  };

  const disabled = !hasHost() || busy;
  const buttons = [
    { action: "hide", label: "Скрыть в трей", title: "Скрыть в трей", Icon: PanelRightClose },
    { action: "minimize", label: "Свернуть", title: "Свернуть", Icon: Minus },
    {
      action: "maximize",
      label: maximized ? "Восстановить" : "Развернуть",
      title: maximized ? "Восстановить" : "Развернуть",
      Icon: maximized ? Minimize2 : Maximize2,
    },
    { action: "close", label: "Закрыть", title: "Закрыть Launcher", Icon: X },
  ] as const;

  return (
    <div className="window-actions">
      {buttons.map(({ action, label, title, Icon }) => (
        <Button
          key={action}
          type="button"
          className="icon-button"
          aria-label={label}
          title={title}
          aria-pressed={action === "maximize" ? maximized : undefined}
          disabled={disabled}
          onClick={() => void press(action)}
        >
          <Icon className="icon-button__icon" aria-hidden="true" />
        </Button>
      ))}
      {error !== "" && (
        <p className="window-control-error" role="alert">
          {error}
        </p>
      )}
    </div>
  );
}
