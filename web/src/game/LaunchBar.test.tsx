import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { LaunchBar, launchBarView } from "./LaunchBar";
import { EMPTY_UPDATE, IDLE_GAME, type GameAction, type UpdateStatus } from "./types";

const game = (state: string, message = "") => ({ ...IDLE_GAME, state, message });
const update = (phase: string, more: Partial<UpdateStatus> = {}) => ({ ...EMPTY_UPDATE, phase, ...more });

interface Row {
  name: string;
  state: string;
  phase: string;
  more?: Partial<UpdateStatus>;
  required?: boolean;
  authenticated?: boolean;
  lastAction?: GameAction;
  message?: string;
  status: string;
  detail: string;
  primary: string | null;
  disabled?: boolean;
  progress?: number | null;
}

const rows: Row[] = [
  { name: "idle", state: "STOPPED", phase: "", status: "", detail: "", primary: "Играть" },
  { name: "signed out", state: "STOPPED", phase: "", authenticated: false, status: "", detail: "", primary: "Войти" },
  {
    name: "ready",
    state: "STOPPED",
    phase: "READY",
    more: { version: "1.4.2" },
    status: "Сборка готова",
    detail: "1.4.2",
    primary: "Играть",
  },
  {
    name: "checking",
    state: "STARTING",
    phase: "CHECKING",
    more: { checkedFiles: 12, totalFiles: 40 },
    status: "Проверка обновлений",
    detail: "12 / 40 файлов",
    primary: "Проверка обновлений",
    disabled: true,
    progress: 30,
  },
  {
    name: "checking with an unknown total",
    state: "STARTING",
    phase: "CHECKING",
    more: { message: "Читаем манифест" },
    status: "Проверка обновлений",
    detail: "Читаем манифест",
    primary: "Проверка обновлений",
    disabled: true,
    progress: null,
  },
  {
    name: "downloading",
    state: "STARTING",
    phase: "DOWNLOADING",
    more: { downloadedBytes: 13107200, totalBytes: 52428800 },
    status: "Загрузка",
    detail: "12.5 МБ / 50.0 МБ",
    primary: "Загрузка",
    disabled: true,
    progress: 25,
  },
  {
    name: "verifying",
    state: "STARTING",
    phase: "VERIFYING",
    status: "Проверка",
    detail: "",
    primary: "Проверка",
    disabled: true,
    progress: null,
  },
  {
    name: "applying",
    state: "STARTING",
    phase: "APPLYING",
    status: "Применение",
    detail: "",
    primary: "Применение",
    disabled: true,
    progress: null,
  },
  {
    name: "ready while starting a launch",
    state: "STARTING",
    phase: "READY",
    status: "Подготовка Minecraft",
    detail: "",
    primary: "Подготовка Minecraft",
    disabled: true,
    progress: null,
  },
  {
    name: "ready while finishing a check",
    state: "STARTING",
    phase: "READY",
    lastAction: "check",
    status: "Завершаем проверку",
    detail: "",
    primary: "Завершаем проверку",
    disabled: true,
    progress: null,
  },
  {
    name: "running",
    state: "RUNNING",
    phase: "READY",
    status: "Minecraft запущен",
    detail: "",
    primary: "Игра запущена",
    disabled: true,
  },
  {
    name: "a refused launch",
    state: "FAILED",
    phase: "",
    message: "Игра или обновление уже запущены",
    status: "Запуск не завершён",
    detail: "Игра или обновление уже запущены",
    primary: "Повторить запуск",
  },
  {
    name: "a failed check",
    state: "STOPPED",
    phase: "FAILED",
    lastAction: "check",
    more: { message: "Хэш не совпал" },
    status: "Проверка не завершена",
    detail: "Хэш не совпал",
    primary: "Повторить проверку",
  },
  {
    name: "a required launcher update",
    state: "STOPPED",
    phase: "",
    required: true,
    status: "Требуется обновление лаунчера",
    detail: "",
    primary: null,
  },
];

describe("launch bar", () => {
  it.each(rows)("shows $name", (row) => {
    render(
      <LaunchBar
        authenticated={row.authenticated ?? true}
        game={game(row.state, row.message)}
        update={update(row.phase, row.more)}
        required={row.required ?? false}
        lastAction={row.lastAction ?? "launch"}
        onAction={() => {}}
        onDetails={() => {}}
      />,
    );
    expect(screen.getByRole("status").textContent).toBe(row.status);
    if (row.detail) expect(screen.getByTitle(row.detail)).toBeTruthy();
    const primary = document.querySelector<HTMLButtonElement>(".job-primary");
    expect(primary?.textContent ?? null).toBe(row.primary);
    if (primary) expect(primary.disabled).toBe(row.disabled ?? false);
    const bar = screen.queryByRole("progressbar", { name: "Прогресс текущего этапа" }) as HTMLProgressElement | null;
    if (row.progress === undefined) expect(bar).toBeNull();
    else if (row.progress === null) expect(bar?.hasAttribute("value")).toBe(false);
    else expect(bar?.value).toBe(row.progress);
  });

  it("a required update offers only the build check", () => {
    const onAction = vi.fn();
    render(
      <LaunchBar
        authenticated
        game={game("FAILED", "x")}
        update={update("")}
        required
        lastAction="launch"
        onAction={onAction}
        onDetails={() => {}}
      />,
    );
    expect(document.querySelector(".job-primary")).toBeNull();
    fireEvent.click(screen.getByText("Проверить сборку"));
    expect(onAction.mock.calls).toEqual([["check"]]);
  });

  it("the status line rule for a failure wins over the ready line", () => {
    const view = launchBarView({
      authenticated: true,
      game: game("FAILED", "Сначала войдите в аккаунт Launcher"),
      update: update("READY", { version: "2.0.0" }),
      required: false,
      lastAction: "launch",
    });
    expect([view.status, view.detail]).toEqual(["Запуск не завершён", "Сначала войдите в аккаунт Launcher"]);
  });
});
