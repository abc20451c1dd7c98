import type { ReactNode } from "react";
import { Button } from "../controls/Button";

export interface SwitchRowProps {
  label: string;
  hint?: string;
  value: boolean;
  disabled?: boolean;
  icon?: ReactNode;
  onChange: () => void;
}

/** One on/off setting: the whole row is the switch. */
export function SwitchRow({ label, hint, value, disabled, icon, onChange }: SwitchRowProps) {
  return (
    <Button
      type="button"
      role="switch"
      aria-checked={value}
      aria-label={label}
      className={value ? "setting-row is-on" : "setting-row"}
      disabled={disabled}
      onClick={onChange}
    >
      {icon}
      <span className="setting-label">
        <strong className="setting-label__name">{label}</strong>
        {hint && <small className="setting-label__hint">{hint}</small>}
      </span>
      <span className={value ? "toggle is-on" : "toggle"} aria-hidden="true" />
    </Button>
  );
}
