import type { UpdateStatus } from "./types";

/** The five steps of the job drawer, in order; the empty phase and "FAILED" have none. */
export const STEPS = [
  { phase: "CHECKING", label: "Проверка сборки" },
  { phase: "DOWNLOADING", label: "Загрузка" },
  { phase: "VERIFYING", label: "Проверка файлов" },
  { phase: "APPLYING", label: "Установка" },
  { phase: "READY", label: "Готово" },
] as const;

const LABELS: Record<string, string> = {
  CHECKING: "Проверка обновлений",
  DOWNLOADING: "Загрузка",
  VERIFYING: "Проверка",
  APPLYING: "Применение",
  READY: "Играть",
  FAILED: "Повторить обновление",
};

/** A percentage where a zero denominator counts as 1, clamped to 0..100. */
export function percent(part: number, whole: number): number {
  const value = (part / (whole === 0 ? 1 : whole)) * 100;
  return Math.min(100, Math.max(0, value));
}

export function phaseLabel(update: UpdateStatus): string {
  return LABELS[update.phase] ?? "Проверить сборку";
}

export function phaseProgress(update: UpdateStatus): number {
  switch (update.phase) {
    case "CHECKING":
      return percent(update.checkedFiles, update.totalFiles);
    case "VERIFYING":
    case "APPLYING":
    case "READY":
      return 100;
    default:
      return percent(update.downloadedBytes, update.totalBytes);
  }
}

/** The step's index (0..4), or -1 for phases without a step. */
export function stepIndex(phase: string): number {
  return STEPS.findIndex((step) => step.phase === phase);
}

export function formatMegabytes(bytes: number): string {
  return (Math.max(0, bytes) / 1048576).toFixed(1) + " МБ";
}
