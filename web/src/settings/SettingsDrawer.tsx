import { Check, FolderOpen, HardDrive, Sparkles, X } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import type { LauncherMemory, Settings } from "../commands";
import { useFocusTrap } from "../focus/useFocusTrap";
import { APPEARANCE_EVENT } from "../look/appearance";
import { MOTION_KEY, writeKey } from "../storage";
import { DiscordToggle } from "./DiscordToggle";
import { ModSettings } from "./ModSettings";
import { SettingsApi, settingsChanged } from "./settingsApi";
import { SwitchRow } from "./SwitchRow";
import { Button } from "../controls/Button";

export const SETTINGS_UNAVAILABLE = "Настройки игры доступны в установленном лаунчере.";
export const SETTINGS_SAVED = "Сохранено. Применится при следующем запуске игры.";
export const SETTINGS_SAVE_FAILED = "Не удалось сохранить настройки.";
export const FOLDER_FAILED = "Не удалось открыть папку игры.";
export const MOTION_SAVE_FAILED = "Не удалось сохранить настройку движения.";
const RESOLUTIONS = ["1280x720", "1600x900", "1920x1080"];

type Tab = "Основные" | "Моды";

export interface SettingsDrawerProps {
  open: boolean;
  onClose: () => void;
  onRepair: () => void;
  busy: boolean;
}

function isMinimal(): boolean {
  return document.documentElement.getAttribute("data-motion") === "minimal";
}

export function SettingsDrawer({ open, onClose, onRepair, busy }: SettingsDrawerProps) {
  const closeButton = useRef<HTMLButtonElement>(null);
  const trap = useFocusTrap<HTMLElement>(open, onClose, closeButton);
  const [tab, setTab] = useState<Tab>("Основные");
  const [saved, setSaved] = useState<Settings | null>(null);
  const [edited, setEdited] = useState<Settings | null>(null);
  const [memory, setMemory] = useState<LauncherMemory | null>(null);
  const [saving, setSaving] = useState(false);
  const [note, setNote] = useState("");
  const [minimal, setMinimal] = useState(isMinimal);

  useEffect(() => {
    if (!open) {
      setTab("Основные");
      return;
    }
    let current = true;
    setSaved(null);
    setEdited(null);
    setMemory(null);
    setNote("");
    setMinimal(isMinimal());
    SettingsApi.memory().then(
      (reply) => current && setMemory(reply),
      () => {},
    );
    SettingsApi.load().then(
      (reply) => {
        if (!current) return;
        const settings = {
          ...reply,
          autoStart: reply.autoStart !== false,
          diagnosticsEnabled: reply.diagnosticsEnabled !== false,
        };
        setSaved(settings);
        setEdited(settings);
      },
      () => current && setNote(SETTINGS_UNAVAILABLE),
    );
    return () => {
      current = false;
    };
  }, [open]);

  const locked = edited === null || saving;
  const changed = settingsChanged(saved, edited);
  const edit = (patch: Partial<Settings>) => {
    setNote("");
    setEdited((e) => (e ? { ...e, ...patch } : e));
  };

  const save = async () => {
    if (!edited) return;
    setSaving(true);
    try {
      await SettingsApi.save(edited);
      setSaved(edited);
      setNote(SETTINGS_SAVED);
    } catch {
      setNote(SETTINGS_SAVE_FAILED);
    } finally {
      setSaving(false);
    }
  };

  const openFolder = async () => {
    try {
      await SettingsApi.openFolder();
    } catch {
      setNote(FOLDER_FAILED);
    }
  };

  const toggleMotion = () => {
    const next = minimal ? "normal" : "minimal";
    if (!writeKey(MOTION_KEY, next)) {
      setNote(MOTION_SAVE_FAILED);
      return;
    }
    setMinimal(!minimal);
    document.documentElement.setAttribute("data-motion", next);
    window.dispatchEvent(new Event(APPEARANCE_EVENT));
  };

  const maxGb = memory?.maxGb ?? 0;
  const memoryGb = edited?.memoryGb;
  const resolution = edited ? `${edited.width}x${edited.height}` : "1280x720";
  const memoryChanged = saved && edited && saved.memoryGb !== edited.memoryGb;
  const sizeChanged = saved && edited && (saved.width !== edited.width || saved.height !== edited.height);
  const status =
    note !== "" ? note : changed ? "Есть несохранённые изменения." : "Настройки хранятся на этом устройстве.";

  return (
    <>
      <div className={open ? "settings-backdrop is-open" : "settings-backdrop"} onClick={open ? onClose : undefined} />
      <aside
        ref={trap}
        className={open ? "settings-panel is-open" : "settings-panel"}
        role="dialog"
        aria-modal="true"
        aria-label="Настройки Launcher"
        aria-hidden={open ? undefined : true}
      >
        <header className="settings-header">
          <h2 className="settings-title">Настройки</h2>
          <Button
            ref={closeButton}
            type="button"
            className="icon-button"
            aria-label="Закрыть настройки"
            title="Закрыть настройки"
            onClick={onClose}
          >
            <X className="icon-button__icon" aria-hidden="true" />
          </Button>
        </header>
        <div className="settings-tabs" role="group" aria-label="Раздел настроек">
          {(["Основные", "Моды"] as const).map((name) => (
            <Button key={name} className="settings-tab" aria-pressed={tab === name} onClick={() => setTab(name)}>
              {name}
            </Button>
          ))}
        </div>
        {open && tab === "Основные" && (
          <div className="settings-body">
            <section className="settings-group" aria-labelledby="settings-game">
              <h3 id="settings-game" className="settings-group__title">
                Игра
              </h3>
              <div className="setting-memory" data-changed={memoryChanged ? "" : undefined}>
                <p className="setting-label">
                  Память для игры{" "}
                  <strong className="setting-label__name setting-value">
                    {memoryGb === undefined ? "—" : `${memoryGb} ГБ`}
                  </strong>
                </p>
                <input
                  className="setting-memory__range"
                  id="game-memory"
                  type="range"
                  aria-label="Память для игры"
                  min={4}
                  max={Math.max(4, maxGb)}
                  step={1}
                  value={memoryGb ?? 4}
                  disabled={locked || !memory || maxGb < 4}
                  onChange={(e) => edit({ memoryGb: Number(e.target.value) })}
                />
                {memory && (
                  <p className="settings-hint">
                    Установлено {memory.totalGb} ГБ · доступно для игры до {memory.maxGb} ГБ
                  </p>
                )}
                {/* Once the game memory is the recommended one there is nothing left to apply. */}
                {memory && maxGb >= 4 && memoryGb !== memory.recommendedGb && (
                  <Button
                    type="button"
                    className="text-button"
                    disabled={locked}
                    onClick={() => edit({ memoryGb: memory.recommendedGb })}
                  >
                    Рекомендуется {memory.recommendedGb} ГБ · применить
                  </Button>
                )}
                {edited && memory && (maxGb < 4 || edited.memoryGb > maxGb) && (
                  <p className="settings-warning" role="alert">
                    Недостаточно памяти для выбранного значения.
                  </p>
                )}
              </div>
              <label className="setting-choice" data-changed={sizeChanged ? "" : undefined}>
                <span className="setting-label">
                  <strong className="setting-label__name">Разрешение</strong>
                  <small className="setting-label__hint">Размер окна Minecraft</small>
                </span>
                <select
                  className="setting-select"
                  aria-label="Разрешение"
                  value={resolution}
                  disabled={locked}
                  onChange={(e) => {
                    const [width, height] = e.target.value.split("x").map(Number);
                    edit({ width, height });
                  }}
                >
                  {RESOLUTIONS.map((size) => (
                    <option key={size} value={size}>
                      {size.replace("x", " × ")}
                    </option>
                  ))}
                </select>
              </label>
              <div className="setting-choice">
                <FolderOpen className="setting-icon" aria-hidden="true" />
                <span className="setting-label">
                  <strong className="setting-label__name">Папка игры</strong>
                </span>
                <Button type="button" className="text-button" onClick={() => void openFolder()}>
                  Открыть
                </Button>
              </div>
              <SwitchRow
                label="Запускать игру после подготовки"
                value={edited?.autoStart !== false}
                disabled={locked}
                onChange={() => edited && edit({ autoStart: !edited.autoStart })}
              />
            </section>
            <section className="settings-group" aria-labelledby="settings-launcher">
              <h3 id="settings-launcher" className="settings-group__title">
                Лаунчер
              </h3>
              <SwitchRow
                label="Скрывать Launcher в трей"
                hint="После запуска Minecraft"
                value={edited?.hideAfterLaunch === true}
                disabled={locked}
                onChange={() => edited && edit({ hideAfterLaunch: !edited.hideAfterLaunch })}
              />
              <SwitchRow
                label="Минимальные анимации"
                hint="На этом устройстве · применяется сразу"
                icon={<Sparkles className="setting-icon" aria-hidden="true" />}
                value={minimal}
                onChange={toggleMotion}
              />
              <DiscordToggle open={open} />
            </section>
            <section className="settings-group" aria-labelledby="settings-diagnostics">
              <h3 id="settings-diagnostics" className="settings-group__title">
                Диагностика
              </h3>
              <SwitchRow
                label="Диагностика и обратная связь"
                hint="FPS, запуск и ошибки"
                value={edited?.diagnosticsEnabled !== false}
                disabled={locked}
                onChange={() => edited && edit({ diagnosticsEnabled: !edited.diagnosticsEnabled })}
              />
              <Button type="button" className="setting-row setting-repair" disabled={locked || busy} onClick={onRepair}>
                <HardDrive className="setting-icon" aria-hidden="true" />
                <span className="setting-label">
                  <strong className="setting-label__name">Полная проверка и восстановление</strong>
                  <small className="setting-label__hint">Включая кэш ассетов</small>
                </span>
              </Button>
            </section>
          </div>
        )}
        {open && tab === "Моды" && (
          <ModSettings
            disabled={edited?.disabledMods ?? []}
            locked={locked}
            totalGb={memory?.totalGb ?? null}
            onChange={(disabledMods) => edit({ disabledMods })}
          />
        )}
        <footer className="settings-save">
          <Button type="button" className="job-primary" disabled={!changed || saving} onClick={() => void save()}>
            <Check className="job-primary__icon" aria-hidden="true" />
            {saving ? "Сохранение…" : "Сохранить настройки"}
          </Button>
          <p className="settings-status" role="status">
            {status}
          </p>
        </footer>
      </aside>
    </>
  );
}
