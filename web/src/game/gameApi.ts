import { hasHost, invoke, requireDesktop } from "../host";
import { EMPTY_UPDATE, IDLE_GAME, type GameStatus, type UpdateStatus } from "./types";

export const GameApi = {
  async status(): Promise<GameStatus> {
    if (!hasHost()) return IDLE_GAME;
    return invoke<GameStatus>("game_status");
  },
  async updateStatus(): Promise<UpdateStatus> {
    if (!hasHost()) return EMPTY_UPDATE;
    return invoke<UpdateStatus>("update_status");
  },
  async prepare(): Promise<UpdateStatus> {
    requireDesktop();
    return invoke<UpdateStatus>("game_prepare");
  },
  async start(): Promise<GameStatus> {
    requireDesktop();
    return invoke<GameStatus>("game_start");
  },
  async logout(): Promise<void> {
    if (!hasHost()) return;
    await invoke("game_logout");
  },
};
