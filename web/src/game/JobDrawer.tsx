import { useRef } from "react";
import { useFocusTrap } from "../focus/useFocusTrap";
import { formatMegabytes, percent, STEPS, stepIndex } from "./phase";
import type { GameStatus, UpdateStatus } from "./types";
import { useDownloadSpeed } from "./useDownloadSpeed";
import { Button } from "../controls/Button";

export interface JobDrawerProps {
  progress: UpdateStatus;
  game: GameStatus;
  onRetry: () => void;
  onClose: () => void;
  retryLabel?: string;
}

const AUTOSTART_NOTE = " Если включён автозапуск, Minecraft откроется автоматически.";

function phaseLine(update: UpdateStatus, speed: number, failed: boolean, running: boolean): string {
  switch (update.phase) {
    case "CHECKING":
      return `Проверено ${update.checkedFiles} / ${update.totalFiles === 0 ? "…" : update.totalFiles} файлов`;
    case "DOWNLOADING": {
      const line =
        `${formatMegabytes(update.downloadedBytes)} / ${formatMegabytes(update.totalBytes)}` +
        ` · ${update.completedFiles} / ${update.changedFiles} файлов`;
      return speed > 0 ? `${line} · ${formatMegabytes(speed)}/с` : line;
    }
    case "VERIFYING":
      return "Проверяем целостность скачанных файлов перед установкой.";
    case "APPLYING":
      return "Устанавливаем обновление. Окно можно свернуть.";
    case "READY":
      if (failed || running) return "";
      return (
        (update.changedFiles > 0 ? `Обновлено файлов: ${update.changedFiles}.` : "Вы используете актуальную сборку.") +
        AUTOSTART_NOTE
      );
    default:
      return "";
  }
}

function meterValue(update: UpdateStatus, step: number): number {
  if (update.phase === "CHECKING") return percent(update.checkedFiles, update.totalFiles);
  if (update.phase === "DOWNLOADING") return percent(update.downloadedBytes, update.totalBytes);
  return step >= 2 ? 100 : 0;
}

export function JobDrawer({
  progress,
  game,
  onRetry,
  onClose,
  retryLabel = "Повторить проверку сборки",
}: JobDrawerProps) {
  const hide = useRef<HTMLButtonElement>(null);
  const trap = useFocusTrap<HTMLElement>(true, onClose, hide);
  const speed = useDownloadSpeed(progress);
  const failed = progress.phase === "FAILED" || game.state === "FAILED";
  const running = game.state === "RUNNING";
  const step = stepIndex(progress.phase);
  const active = game.state === "STARTING" || (!failed && step >= 0 && step <= 3);
  const idle = progress.phase === "" && !failed && !running && !active;
  const indeterminate = progress.phase === "VERIFYING" || progress.phase === "APPLYING";
  const value = meterValue(progress, step);

  const heading = failed
    ? "Не удалось завершить"
    : running
      ? "Minecraft запущен"
      : progress.phase === "READY"
        ? "Сборка готова к игре"
        : idle
          ? "Сборка ещё не проверена"
          : "Подготовка Minecraft";
  const notice = failed
    ? "Попробуйте ещё раз."
    : running
      ? "Чтобы обновить игру, закройте Minecraft."
      : idle
        ? "Проверка начнётся при запуске игры."
        : "";

  return (
    <>
      <div className="job-scrim" onClick={onClose} />
      <aside
        ref={trap}
        className="game-update-panel job-drawer"
        role="dialog"
        aria-modal="true"
        aria-label="Обновление игровой сборки"
      >
        <header className="job-drawer__header">
          <p className="eyebrow job-drawer__eyebrow">ПОДГОТОВКА ИГРЫ</p>
          <h2 className="job-drawer__title">{heading}</h2>
          <Button ref={hide} type="button" className="text-button" onClick={onClose}>
            Скрыть
          </Button>
        </header>
        <ol className="update-steps">
          {STEPS.map((s, index) => (
            <li
              key={s.phase}
              className={index === step ? "update-step current" : index < step ? "update-step done" : "update-step"}
              aria-current={index === step ? "step" : undefined}
            >
              {index < step ? "✓" : index + 1} · {s.label}
            </li>
          ))}
        </ol>
        {active && (
          <div
            className={indeterminate ? "update-meter is-indeterminate" : "update-meter"}
            role="progressbar"
            aria-label="Прогресс текущего этапа"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={indeterminate ? undefined : Math.round(value)}
          >
            <span className="update-meter__fill" style={indeterminate ? undefined : { width: `${value}%` }} />
          </div>
        )}
        <p className="job-drawer__text" role={failed ? "alert" : "status"}>
          {notice}
        </p>
        <p className="job-drawer__text">{phaseLine(progress, speed, failed, running)}</p>
        {failed && (
          <Button type="button" className="news-primary" disabled={active || running} onClick={onRetry}>
            {retryLabel}
          </Button>
        )}
      </aside>
    </>
  );
}
