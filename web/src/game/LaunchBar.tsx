import type { ReactNode } from "react";
import { Download, LogIn, Play, ShieldCheck } from "lucide-react";
import { formatMegabytes, phaseLabel, phaseProgress } from "./phase";
import type { GameAction, GameStatus, UpdateStatus } from "./types";
import { Button } from "../controls/Button";

export interface LaunchBarProps {
  authenticated: boolean;
  game: GameStatus;
  update: UpdateStatus;
  required: boolean;
  lastAction: GameAction;
  onAction: (action: GameAction) => void;
  onDetails: () => void;
  children?: ReactNode;
}

export interface LaunchBarView {
  status: string;
  detail: string;
  busyLabel: string;
  primaryLabel: string;
  primaryShown: boolean;
  primaryDisabled: boolean;
  primaryAction: GameAction;
  checkShown: boolean;
  /** Percent of the current step, null for an indeterminate bar; undefined when no bar shows. */
  progress: number | null | undefined;
  icon: "sign-in" | "download" | "play";
}

/** What the bar shows for a state; the later rule of the status line wins. */
export function launchBarView(p: Omit<LaunchBarProps, "onAction" | "onDetails" | "children">): LaunchBarView {
  const { game, update, required, lastAction, authenticated } = p;
  const starting = game.state === "STARTING";
  const running = game.state === "RUNNING";
  const failed = game.state === "FAILED" || update.phase === "FAILED";
  const retryChecks = required || (failed && lastAction === "check");
  const busyLabel =
    update.phase === "READY" && starting
      ? lastAction === "check"
        ? "Завершаем проверку"
        : "Подготовка Minecraft"
      : phaseLabel(update);

  let status = "";
  let detail = "";
  if (authenticated && update.phase === "READY") {
    status = "Сборка готова";
    detail = update.version ?? "";
  }
  if (required) {
    status = "Требуется обновление лаунчера";
    detail = "";
  }
  if (failed) {
    status = retryChecks ? "Проверка не завершена" : "Запуск не завершён";
    detail = game.state === "FAILED" ? game.message : update.message;
  }
  if (running) {
    status = "Minecraft запущен";
    detail = "";
  }
  if (starting) {
    status = busyLabel;
    if (update.phase === "DOWNLOADING") {
      detail = `${formatMegabytes(update.downloadedBytes)} / ${formatMegabytes(update.totalBytes)}`;
    } else if (update.phase === "CHECKING" && update.totalFiles > 0) {
      detail = `${update.checkedFiles} / ${update.totalFiles} файлов`;
    } else {
      detail = update.message;
    }
  }

  const determinate =
    (update.phase === "DOWNLOADING" && update.totalBytes > 0) || (update.phase === "CHECKING" && update.totalFiles > 0);

  let primaryLabel = "Играть";
  if (!authenticated) primaryLabel = "Войти";
  else if (running) primaryLabel = "Игра запущена";
  else if (starting) primaryLabel = busyLabel;
  else if (failed) primaryLabel = retryChecks ? "Повторить проверку" : "Повторить запуск";

  return {
    status,
    detail,
    busyLabel,
    primaryLabel,
    primaryShown: !(required && !starting && !running),
    primaryDisabled: starting || running,
    primaryAction: retryChecks ? "check" : "launch",
    checkShown: required && authenticated && !starting && !running && update.phase !== "READY",
    progress: starting ? (determinate ? phaseProgress(update) : null) : undefined,
    icon: !authenticated ? "sign-in" : starting ? "download" : "play",
  };
}

export function LaunchBar(props: LaunchBarProps) {
  const view = launchBarView(props);
  const Icon = view.icon === "sign-in" ? LogIn : view.icon === "download" ? Download : Play;
  return (
    <footer className="launchbar community-launch">
      {view.status !== "" && <ShieldCheck className="job-seal" aria-hidden="true" />}
      <div className="job-copy">
        <strong className="job-copy__status" role="status">
          {view.status}
        </strong>
        {view.detail !== "" && (
          <span className="job-copy__detail" title={view.detail}>
            {view.detail}
          </span>
        )}
        {view.progress !== undefined && (
          <progress
            className="job-copy__progress"
            aria-label="Прогресс текущего этапа"
            max={100}
            {...(view.progress === null ? {} : { value: view.progress })}
          />
        )}
      </div>
      <Button type="button" className="job-details" onClick={props.onDetails}>
        Подробности
      </Button>
      {view.checkShown && (
        <Button type="button" className="job-details" onClick={() => props.onAction("check")}>
          Проверить сборку
        </Button>
      )}
      {props.children}
      {view.primaryShown && (
        <Button
          type="button"
          className="job-primary"
          disabled={view.primaryDisabled}
          onClick={() => props.onAction(view.primaryAction)}
        >
          <Icon className="job-primary__icon" aria-hidden="true" />
          <span>{view.primaryLabel}</span>
        </Button>
      )}
    </footer>
  );
}
