export type GameState = "STOPPED" | "STARTING" | "RUNNING" | "FAILED" | (string & {});

export interface GameStatus {
  state: GameState;
  pid: number | null;
  message: string;
  logPath: string | null;
}

export interface UpdateStatus {
  phase: string;
  message: string;
  version: string | null;
  checkedFiles: number;
  totalFiles: number;
  completedFiles: number;
  changedFiles: number;
  downloadedBytes: number;
  totalBytes: number;
  cachedFiles: number;
  verifiedBytes: number;
}

export type GameAction = "check" | "launch";

export const IDLE_GAME: GameStatus = { state: "STOPPED", pid: null, message: "Готово к запуску", logPath: null };

export const EMPTY_UPDATE: UpdateStatus = {
  phase: "",
  message: "",
  version: null,
  checkedFiles: 0,
  totalFiles: 0,
  completedFiles: 0,
  changedFiles: 0,
  downloadedBytes: 0,
  totalBytes: 0,
  cachedFiles: 0,
  verifiedBytes: 0,
};
