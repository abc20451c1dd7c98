import { useState } from "react";
import { usePolling } from "../polling/usePolling";
import { loadServerStatus, unknownStatus, type ServerStatus } from "../server/serverStatus";

export const SERVER_POLL_MS = 15_000;
export const SERVER_POLL_HIDDEN_MS = 60_000;

/** The game server's status, asked again 15 s after each answer, or 60 s while the window is hidden. */
export function useServerStatus(): ServerStatus {
  const [status, setStatus] = useState<ServerStatus>(() => unknownStatus("Проверяем сервер…"));
  usePolling(
    async (signal) => {
      const next = await loadServerStatus();
      if (signal.aborted) return null;
      setStatus(next);
      return document.hidden ? SERVER_POLL_HIDDEN_MS : SERVER_POLL_MS;
    },
    { enabled: true },
  );
  return status;
}
