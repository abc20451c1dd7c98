import { call } from "../commands";
import { hasHost } from "../host";

export interface ServerStatus {
  state: "online" | "offline" | "unknown" | (string & {});
  label: string;
  playersOnline: number | null;
  playersMax: number | null;
  ping: number | null;
  message: string;
}

export function unknownStatus(label = "Нет связи с сервером"): ServerStatus {
  return { state: "unknown", label, playersOnline: null, playersMax: null, ping: null, message: "Альфа тестирование" };
}

/** Never fails: whatever goes wrong shows as the unknown status. */
export async function loadServerStatus(): Promise<ServerStatus> {
  if (!hasHost()) return unknownStatus("Статус доступен в Launcher");
  try {
    return await call("server_status");
  } catch {
    return unknownStatus();
  }
}
