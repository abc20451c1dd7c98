import { useEffect, useRef } from "react";
import { PlayerAvatar } from "./PlayerAvatar";

export const WELCOME_MS = 1500;
const REDUCED = "(prefers-reduced-motion: reduce)";

/** The short greeting after a session restored at start; skipped at once when motion is off. */
export function WelcomeIntro({
  username,
  skin,
  onDismiss,
}: {
  username: string;
  skin: string | null;
  onDismiss: (shown: false) => void;
}) {
  const dialog = useRef<HTMLDialogElement>(null);
  const dismiss = useRef(onDismiss);
  useEffect(() => {
    dismiss.current = onDismiss;
  }, [onDismiss]);

  useEffect(() => {
    const element = dialog.current;
    const media = window.matchMedia?.(REDUCED);
    const minimal = document.documentElement.getAttribute("data-motion") === "minimal";
    if (!element || typeof element.showModal !== "function" || media?.matches || minimal) {
      dismiss.current(false);
      return;
    }
    const end = () => dismiss.current(false);
    if (!element.open) element.showModal();
    const timer = setTimeout(end, WELCOME_MS);
    media?.addEventListener("change", end);
    return () => {
      clearTimeout(timer);
      media?.removeEventListener("change", end);
      if (element.open) element.close();
    };
  }, []);

  return (
    <dialog
      ref={dialog}
      className="welcome-intro"
      aria-label={`Добро пожаловать, ${username}`}
      onClick={() => dismiss.current(false)}
      onCancel={(event) => {
        event.preventDefault();
        dismiss.current(false);
      }}
    >
      <div className="welcome-identity">
        <PlayerAvatar skin={skin} initials={username.slice(0, 2).toUpperCase()} />
        <p className="welcome-identity__name">
          Добро пожаловать, <strong>{username}</strong>
        </p>
      </div>
    </dialog>
  );
}
