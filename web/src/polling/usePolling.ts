import { useCallback, useEffect, useRef } from "react";

/**
 * One round of a poll. It gets a signal that is aborted once its answer is no longer wanted (the
 * poll was stopped or restarted, the component went away, or a newer round was started); such a
 * round must change nothing. It gives the wait in milliseconds before the next round, counted
 * from its own end, or null to stop polling until `pollNow` or a restart.
 */
export type PollRound = (signal: AbortSignal) => Promise<number | null>;

export interface PollOptions {
  /** Rounds run only while this holds. */
  enabled: boolean;
  /** A change of this value restarts the poll: the round in flight is dropped and one runs at once. */
  restartKey?: unknown;
  /** The wait before the first round; at once when absent. */
  firstAfter?: number;
}

/**
 * Runs `round` while enabled, planning each next round only after the previous one answered, so
 * two rounds never overlap and a slow answer never piles calls up. The latest `round` passed is
 * the one called. The function it gives runs a round at once: the planned one is dropped, and a
 * round still in flight is aborted so that only the newest answer counts.
 */
export function usePolling(round: PollRound, { enabled, restartKey, firstAfter = 0 }: PollOptions): () => void {
  const roundRef = useRef(round);
  roundRef.current = round;
  const now = useRef<() => void>(() => {});

  useEffect(() => {
    if (!enabled) return;
    let controller = new AbortController();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const run = async () => {
      clearTimeout(timer);
      controller.abort();
      const mine = new AbortController();
      controller = mine;
      let wait: number | null;
      try {
        wait = await roundRef.current(mine.signal);
      } catch {
        wait = null;
      }
      if (mine.signal.aborted || wait === null) return;
      timer = setTimeout(() => void run(), wait);
    };
    now.current = () => void run();
    if (firstAfter > 0) timer = setTimeout(() => void run(), firstAfter);
    else void run();
    return () => {
      controller.abort();
      clearTimeout(timer);
      now.current = () => {};
    };
  }, [enabled, restartKey, firstAfter]);

  return useCallback(() => now.current(), []);
}
