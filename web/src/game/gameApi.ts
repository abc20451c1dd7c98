import { call } from "../commands";
import { hasHost, requireDesktop } from "../host";
import { EMPTY_UPDATE, IDLE_GAME, type GameStatus, type UpdateStatus } from "./types";

export const GameApi = {
  async status(): Promise<GameStatus> {
    if (!hasHost()) return IDLE_GAME;
    return call("game_status");
  },
  async updateStatus(): Promise<UpdateStatus> {
    if (!hasHost()) return EMPTY_UPDATE;
    return call("update_status");
  },
  async prepare(): Promise<UpdateStatus> {
    requireDesktop();
    return call("game_prepare");
  },
  async start(): Promise<GameStatus> {
    requireDesktop();
    return call("game_start");
  },
  async logout(): Promise<void> {
    if (!hasHost()) return;
    await call("game_logout");
  },
};
