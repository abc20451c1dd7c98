// The core's commands as the page calls them: each name with its arguments and its reply. This map
// and docs/bridge.md describe the same table; every page module calls the core through `call`.
// Replies the page checks field by field before use are typed `unknown` here and given their
// type by the check.
import type { AccountRequest, BackendReply } from "./account/accountClient";
import type { GameStatus, UpdateStatus } from "./game/types";
import { invokeCommand } from "./host";
import type { ServerStatus } from "./server/serverStatus";

/** The launcher settings the core keeps in its settings file. */
export interface Settings {
  disabledMods: string[];
  memoryGb: number;
  width: number;
  height: number;
  hideAfterLaunch: boolean;
  autoStart: boolean;
  diagnosticsEnabled: boolean;
}

export interface LauncherMemory {
  totalGb: number;
  maxGb: number;
  recommendedGb: number;
}

/** The machine as the core's probe sees it; any part may be missing. */
export interface HardwareInfo {
  cpu?: string | null;
  cores?: number | null;
  gpus?: string[] | null;
  versions?: Record<string, string> | null;
}

export interface BuildInfo {
  version: string;
  buildId: string;
  api: string;
  gameTls: string;
}

/** The check's answer; `version` and `message` are empty when nothing newer is offered. */
export interface LauncherUpdateInfo {
  available: boolean;
  version: string;
  mandatory: boolean;
  automatic: boolean;
  message: string;
}

export type DeviceOperation = "begin" | "poll" | "restore" | "logout" | "cancel";

export type ProfileChange =
  { kind: "nickname"; nickname: string } | { kind: "password"; current: string; replacement: string };

export interface NicknameReply {
  nickname: unknown;
  nextRenameAt: unknown;
}

type None = Record<string, never>;

export interface Commands {
  game_start: { args: None; reply: GameStatus };
  game_status: { args: None; reply: GameStatus };
  game_logout: { args: None; reply: null };
  game_prepare: { args: None; reply: UpdateStatus };
  update_status: { args: None; reply: UpdateStatus };
  open_game_folder: { args: None; reply: null };
  mod_hardware: { args: None; reply: HardwareInfo };
  account_request: { args: { request: AccountRequest }; reply: BackendReply };
  device_request: {
    args: { operation: DeviceOperation; username?: string; password?: string };
    reply: BackendReply;
  };
  open_telegram: { args: { link: string }; reply: null };
  launcher_profile: { args: None; reply: unknown };
  change_profile: { args: { owner: string; change: ProfileChange }; reply: NicknameReply | null };
  launcher_settings: { args: None; reply: Settings };
  save_launcher_settings: { args: { settings: Settings }; reply: null };
  launcher_memory: { args: None; reply: LauncherMemory };
  open_community: { args: { kind: "discord" | "telegram" }; reply: null };
  launcher_build_info: { args: None; reply: BuildInfo };
  launcher_update_check: { args: None; reply: LauncherUpdateInfo };
  launcher_update_download: { args: None; reply: unknown };
  launcher_update_ready: { args: None; reply: unknown };
  launcher_update_install: { args: None; reply: unknown };
  launcher_news: { args: None; reply: unknown };
  server_status: { args: None; reply: ServerStatus };
  telemetry_survey: { args: None; reply: { available: boolean } };
  telemetry_feedback: { args: { reason: string; interest: string }; reply: null };
  discord_presence_enabled: { args: None; reply: boolean };
  save_discord_presence: { args: { enabled: boolean }; reply: null };
}

export type CommandName = keyof Commands;
type ArgList<K extends CommandName> = Commands[K]["args"] extends None ? [] : [Commands[K]["args"]];

/** Calls a command of the core; rejects with a HostError carrying the core's text. */
export function call<K extends CommandName>(name: K, ...args: ArgList<K>): Promise<Commands[K]["reply"]> {
  return invokeCommand(name, args[0] ?? {}) as Promise<Commands[K]["reply"]>;
}
