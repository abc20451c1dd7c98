import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, hasHost, listen, subscribe } from "../host";
import { GameApi } from "./gameApi";
import { usePolling } from "../polling/usePolling";
import { EMPTY_UPDATE, IDLE_GAME, type GameAction, type GameStatus, type UpdateStatus } from "./types";

export const POLL_BUSY_MS = 750;
export const POLL_IDLE_MS = 12_000;
export const POLL_HIDDEN_MS = 30_000;

export interface GameJob {
  game: GameStatus;
  update: UpdateStatus;
  lastAction: GameAction;
  run: (action: GameAction) => Promise<void>;
}

/** The page's copy of the game and update status, kept fresh, and the one action that may run. */
export function useGameJob(): GameJob {
  const [game, setGameState] = useState<GameStatus>(IDLE_GAME);
  const [update, setUpdate] = useState<UpdateStatus>(EMPTY_UPDATE);
  const [lastAction, setLastAction] = useState<GameAction>("launch");
  const gameRef = useRef(game);
  const running = useRef(false);

  const setGame = useCallback((next: GameStatus) => {
    gameRef.current = next;
    setGameState(next);
  }, []);

  // The status is asked again after each answer: often while something runs, rarely when idle or
  // hidden. Asking now drops the planned ask and any older answer still on its way.
  const refreshNow = usePolling(
    async (signal) => {
      const runWasOn = running.current;
      const [status, progress] = await Promise.allSettled([GameApi.status(), GameApi.updateStatus()]);
      if (signal.aborted) return null;
      const busy = runWasOn || (status.status === "fulfilled" && status.value.state === "STARTING");
      if (progress.status === "fulfilled") setUpdate(progress.value);
      if (status.status === "fulfilled" && !running.current) {
        // A failure stays on screen until something other than "stopped" replaces it.
        const keepFailure = gameRef.current.state === "FAILED" && status.value.state === "STOPPED";
        if (!keepFailure) setGame(status.value);
      }
      return document.hidden ? POLL_HIDDEN_MS : busy ? POLL_BUSY_MS : POLL_IDLE_MS;
    },
    { enabled: hasHost() },
  );

  useEffect(() => {
    if (!hasHost()) return;
    const unsubscribe = subscribe(
      (handler) => listen("game-job", handler),
      (payload) => {
        setGame(payload as GameStatus);
        refreshNow();
      },
    );
    window.addEventListener("focus", refreshNow);
    document.addEventListener("visibilitychange", refreshNow);
    return () => {
      unsubscribe();
      window.removeEventListener("focus", refreshNow);
      document.removeEventListener("visibilitychange", refreshNow);
    };
  }, [setGame, refreshNow]);

  const run = useCallback(
    async (action: GameAction) => {
      const state = gameRef.current.state;
      if (running.current || state === "RUNNING" || state === "STARTING") return;
      running.current = true;
      setLastAction(action);
      setGame({ ...IDLE_GAME, state: "STARTING", message: "Проверка сборки" });
      setUpdate({ ...EMPTY_UPDATE, phase: "CHECKING" });
      refreshNow();
      try {
        if (action === "check") {
          setUpdate(await GameApi.prepare());
          setGame(IDLE_GAME);
        } else {
          setGame(await GameApi.start());
        }
      } catch (error) {
        setGame({ ...IDLE_GAME, state: "FAILED", message: errorText(error) });
      } finally {
        running.current = false;
        refreshNow();
      }
    },
    [setGame, refreshNow],
  );

  return { game, update, lastAction, run };
}
