import type { ComponentType, ReactNode } from "react";

/** A labelled input box of the account dialogs: caption, icon, then the input (and any button). */
export function Field({
  label,
  icon: Icon,
  className,
  children,
}: {
  label: string;
  icon: ComponentType<{ "aria-hidden"?: boolean | "true" }>;
  className?: string;
  children: ReactNode;
}) {
  return (
    <label className={className}>
      <span>{label}</span>
      <span className="field">
        <Icon aria-hidden="true" />
        {children}
      </span>
    </label>
  );
}
