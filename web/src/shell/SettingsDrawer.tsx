import { Wrench, X } from "lucide-react";
import { useFocusTrap } from "../focus/useFocusTrap";

export interface SettingsDrawerProps {
  open: boolean;
  onClose: () => void;
  busy: boolean;
  onRepair: () => void;
}

/** The settings drawer's frame: its tabs and settings arrive with the game settings. */
export function SettingsDrawer({ open, onClose, busy, onRepair }: SettingsDrawerProps) {
  const trap = useFocusTrap<HTMLElement>(open, onClose);
  return (
    <>
      {open && <div className="settings-backdrop" onClick={onClose} />}
      <aside
        ref={trap}
        className={open ? "settings-panel is-open" : "settings-panel"}
        role="dialog"
        aria-modal="true"
        aria-label="Настройки"
        aria-hidden={open ? undefined : true}
      >
        <header>
          <h2>Настройки</h2>
          <button type="button" className="icon-button" aria-label="Закрыть" title="Закрыть" onClick={onClose}>
            <X aria-hidden="true" />
          </button>
        </header>
        <div className="settings-group">
          <button type="button" className="setting-row" disabled={busy} onClick={onRepair}>
            <Wrench aria-hidden="true" />
            <span className="setting-label">Полная проверка и восстановление</span>
          </button>
        </div>
      </aside>
    </>
  );
}
