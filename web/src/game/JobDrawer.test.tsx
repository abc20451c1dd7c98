import { act, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { JobDrawer } from "./JobDrawer";
import { formatMegabytes, phaseLabel, phaseProgress } from "./phase";
import { EMPTY_UPDATE, IDLE_GAME, type UpdateStatus } from "./types";

const update = (phase: string, more: Partial<UpdateStatus> = {}) => ({ ...EMPTY_UPDATE, phase, ...more });
const game = (state: string) => ({ ...IDLE_GAME, state });
const MB = 1048576;

function drawer(progress: UpdateStatus, state = "STARTING") {
  return <JobDrawer progress={progress} game={game(state)} onRetry={() => {}} onClose={() => {}} />;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("job drawer", () => {
  it.each([
    [
      "checking with a known total",
      update("CHECKING", { checkedFiles: 3, totalFiles: 9 }),
      "STARTING",
      "Подготовка Minecraft",
      "Проверено 3 / 9 файлов",
    ],
    ["checking with a zero total", update("CHECKING"), "STARTING", "Подготовка Minecraft", "Проверено 0 / … файлов"],
    [
      "verifying",
      update("VERIFYING"),
      "STARTING",
      "Подготовка Minecraft",
      "Проверяем целостность скачанных файлов перед установкой.",
    ],
    [
      "applying",
      update("APPLYING"),
      "STARTING",
      "Подготовка Minecraft",
      "Устанавливаем обновление. Окно можно свернуть.",
    ],
    [
      "ready with nothing changed",
      update("READY"),
      "STOPPED",
      "Сборка готова к игре",
      "Вы используете актуальную сборку. Если включён автозапуск, Minecraft откроется автоматически.",
    ],
    [
      "ready with changed files",
      update("READY", { changedFiles: 7 }),
      "STOPPED",
      "Сборка готова к игре",
      "Обновлено файлов: 7. Если включён автозапуск, Minecraft откроется автоматически.",
    ],
    ["idle", update(""), "STOPPED", "Сборка ещё не проверена", "Проверка начнётся при запуске игры."],
    ["running", update("READY"), "RUNNING", "Minecraft запущен", "Чтобы обновить игру, закройте Minecraft."],
    ["failed", update("FAILED"), "STOPPED", "Не удалось завершить", "Попробуйте ещё раз."],
  ])("%s", (_name, progress, state, heading, line) => {
    render(drawer(progress, state));
    expect(screen.getByRole("heading").textContent).toBe(heading);
    expect(screen.getByText(line)).toBeTruthy();
  });

  it("marks earlier steps done and the current one current", () => {
    render(drawer(update("VERIFYING")));
    const steps = Array.from(document.querySelectorAll(".update-steps li")).map((li) => [li.textContent, li.className]);
    expect(steps).toEqual([
      ["✓ · Проверка сборки", "update-step done"],
      ["✓ · Загрузка", "update-step done"],
      ["3 · Проверка файлов", "update-step current"],
      ["4 · Установка", "update-step"],
      ["5 · Готово", "update-step"],
    ]);
  });

  it("verifying and applying show a full-width meter without a value", () => {
    render(drawer(update("APPLYING")));
    const meter = screen.getByRole("progressbar");
    expect(meter.className).toBe("update-meter is-indeterminate");
    expect(meter.hasAttribute("aria-valuenow")).toBe(false);
  });

  it("the download speed shows nothing on the first sample and drops after the bytes go down", () => {
    const download = (bytes: number) =>
      update("DOWNLOADING", { downloadedBytes: bytes, totalBytes: 100 * MB, completedFiles: 1, changedFiles: 4 });
    const { rerender } = render(drawer(download(10 * MB)));
    expect(screen.getByText("10.0 МБ / 100.0 МБ · 1 / 4 файлов")).toBeTruthy();
    act(() => vi.advanceTimersByTime(1000));
    rerender(drawer(download(20 * MB)));
    // 0.7 x 0 + 0.3 x 10 MB/s
    expect(screen.getByText("20.0 МБ / 100.0 МБ · 1 / 4 файлов · 3.0 МБ/с")).toBeTruthy();
    act(() => vi.advanceTimersByTime(1000));
    rerender(drawer(download(5 * MB)));
    expect(screen.getByText("5.0 МБ / 100.0 МБ · 1 / 4 файлов")).toBeTruthy();
  });

  it("offers the retry only when failed, with the label it is given", () => {
    const onRetry = vi.fn();
    render(
      <JobDrawer
        progress={update("FAILED")}
        game={game("STOPPED")}
        onRetry={onRetry}
        onClose={() => {}}
        retryLabel="Повторить запуск"
      />,
    );
    act(() => screen.getByText("Повторить запуск").click());
    expect(onRetry).toHaveBeenCalledTimes(1);
  });
});

describe("phase helpers", () => {
  it.each([
    [update(""), "Проверить сборку", 0],
    [update("CHECKING", { checkedFiles: 5, totalFiles: 0 }), "Проверка обновлений", 100],
    [update("DOWNLOADING", { downloadedBytes: 30, totalBytes: 120 }), "Загрузка", 25],
    [update("VERIFYING"), "Проверка", 100],
    [update("READY"), "Играть", 100],
    [update("FAILED", { downloadedBytes: 200, totalBytes: 100 }), "Повторить обновление", 100],
  ])("%o gives its label and percentage", (u, label, progress) => {
    expect([phaseLabel(u), phaseProgress(u)]).toEqual([label, progress]);
  });

  it.each([
    [0, "0.0 МБ"],
    [-5, "0.0 МБ"],
    [13107200, "12.5 МБ"],
  ])("formats %i bytes as %s", (bytes, text) => {
    expect(formatMegabytes(bytes)).toBe(text);
  });
});
