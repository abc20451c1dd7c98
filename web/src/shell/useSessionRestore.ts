import { useEffect, useRef } from "react";
import type { SessionStore } from "../session/sessionStore";

/**
 * Restores the signed-in account once at start and hands its login to `onRestored`. Any failure,
 * or no account, leaves the page signed out without a word; an answer after unmounting is dropped.
 */
export function useSessionRestore(session: SessionStore, onRestored: (username: string) => void): void {
  const restored = useRef(onRestored);
  useEffect(() => {
    restored.current = onRestored;
  });

  useEffect(() => {
    let current = true;
    session.restore().then(
      (account) => {
        if (current && account) restored.current(account.username);
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [session]);
}
