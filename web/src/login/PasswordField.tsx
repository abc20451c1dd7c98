import { Eye, EyeOff, LockKeyhole } from "lucide-react";
import { useState } from "react";
import { Field } from "./Field";
import { Button } from "../controls/Button";

export interface PasswordFieldProps {
  value: string;
  onChange: (value: string) => void;
  autoComplete: "current-password" | "new-password";
  placeholder: string;
  disabled?: boolean;
  className?: string;
}

/** "ПАРОЛЬ" with the button that shows the password as text. */
export function PasswordField({ value, onChange, autoComplete, placeholder, disabled, className }: PasswordFieldProps) {
  const [revealed, setRevealed] = useState(false);
  return (
    <Field label="ПАРОЛЬ" icon={LockKeyhole} className={className}>
      <input
        className="field__input"
        type={revealed ? "text" : "password"}
        autoComplete={autoComplete}
        placeholder={placeholder}
        value={value}
        disabled={disabled}
        onChange={(e) => onChange(e.target.value)}
      />
      <Button
        type="button"
        className="icon-button"
        aria-label="Показать пароль"
        // The name stays with the pressed state telling whether it is shown; the tooltip says what a press does.
        title={revealed ? "Скрыть пароль" : "Показать пароль"}
        aria-pressed={revealed}
        onClick={() => setRevealed((r) => !r)}
      >
        {revealed ? (
          <EyeOff className="icon-button__icon" aria-hidden="true" />
        ) : (
          <Eye className="icon-button__icon" aria-hidden="true" />
        )}
      </Button>
    </Field>
  );
}
