import { call, type Settings } from "../commands";

export const SettingsApi = {
  load: () => call("launcher_settings"),
  memory: () => call("launcher_memory"),
  save: (settings: Settings) => call("save_launcher_settings", { settings }),
  openFolder: () => call("open_game_folder"),
};

/** Whether the edited settings differ from the saved ones; the order of the mod list does not count. */
export function settingsChanged(saved: Settings | null, edited: Settings | null): boolean {
  if (!saved || !edited) return false;
  return (Object.keys(edited) as (keyof Settings)[]).some((key) => {
    if (key === "disabledMods") {
      const a = [...saved.disabledMods].sort();
      const b = [...edited.disabledMods].sort();
      return a.length !== b.length || a.some((id, i) => id !== b[i]);
    }
    return saved[key] !== edited[key];
  });
}
