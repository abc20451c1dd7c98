import { Monitor } from "lucide-react";
import { useEffect, useState } from "react";
import { call } from "../commands";
import { SwitchRow } from "./SwitchRow";

export const DISCORD_UNAVAILABLE = "Настройки Discord недоступны.";
export const DISCORD_SAVE_FAILED = "Не удалось сохранить настройку Discord.";

/** The Discord activity switch: read afresh on every opening, saved at once on each press. */
export function DiscordToggle({ open }: { open: boolean }) {
  const [enabled, setEnabled] = useState(false);
  const [ready, setReady] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState("");

  useEffect(() => {
    if (!open) return;
    let current = true;
    setReady(false);
    setError("");
    call("discord_presence_enabled").then(
      (value) => {
        if (!current) return;
        setEnabled(value === true);
        setReady(true);
      },
      () => current && setError(DISCORD_UNAVAILABLE),
    );
    return () => {
      current = false;
    };
  }, [open]);

  const toggle = async () => {
    setSaving(true);
    setError("");
    try {
      await call("save_discord_presence", { enabled: !enabled });
      setEnabled(!enabled);
    } catch {
      setError(DISCORD_SAVE_FAILED);
    } finally {
      setSaving(false);
    }
  };

  return (
    <>
      <SwitchRow
        label="Активность в Discord"
        hint="Без ника и личных данных · применяется сразу"
        icon={<Monitor className="setting-icon" aria-hidden="true" />}
        value={enabled}
        disabled={!ready || saving}
        onChange={() => void toggle()}
      />
      {error !== "" && (
        <p className="settings-note" role="alert">
          {error}
        </p>
      )}
    </>
  );
}
