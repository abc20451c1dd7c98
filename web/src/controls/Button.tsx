import type { ButtonHTMLAttributes, Ref } from "react";

/**
 * The looks a button can take. Blocks never restyle the `button` element: a button takes one of these
 * looks, or `plain` (no look of its own) and its block's class.
 */
export type ButtonVariant = "plain" | "text" | "icon" | "accent" | "secondary";

const VARIANT_CLASS: Record<ButtonVariant, string | undefined> = {
  plain: undefined,
  text: "text-button",
  icon: "icon-button",
  accent: "accent-button",
  secondary: "secondary-button",
};

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  ref?: Ref<HTMLButtonElement>;
}

/** The page's one button element; `type` defaults to "button" so that no button submits by accident. */
export function Button({ variant = "plain", className, type = "button", ref, ...rest }: ButtonProps) {
  const classes = [VARIANT_CLASS[variant], className].filter(Boolean).join(" ");
  return <button ref={ref} type={type} className={classes || undefined} {...rest} />;
}
