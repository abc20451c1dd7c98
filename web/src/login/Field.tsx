import type { ComponentType, ReactNode } from "react";

/** A labelled input box of the account dialogs: caption, icon, then the input (and any button). */
export function Field({
  label,
  icon: Icon,
  className,
  children,
}: {
  label: string;
  icon: ComponentType<{ className?: string; "aria-hidden"?: boolean | "true" }>;
  className?: string;
  children: ReactNode;
}) {
  return (
    <label className={className ? `modal-field ${className}` : "modal-field"}>
      <span>{label}</span>
      <span className="field">
        <Icon className="field__icon" aria-hidden="true" />
        {children}
      </span>
    </label>
  );
}
