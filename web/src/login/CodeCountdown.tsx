import { useEffect, useState } from "react";

function secondsLeft(expiresAt: string): number {
  return Math.max(0, Math.ceil((Date.parse(expiresAt) - Date.now()) / 1000));
}

export function countdownText(seconds: number): string {
  if (seconds <= 0) return "Срок действия кода истёк";
  const minutes = Math.floor(seconds / 60);
  return `Код действует ещё ${minutes}:${String(seconds % 60).padStart(2, "0")}`;
}

export function CodeCountdown({ expiresAt }: { expiresAt: string }) {
  const [left, setLeft] = useState(() => secondsLeft(expiresAt));

  useEffect(() => {
    setLeft(secondsLeft(expiresAt));
    if (secondsLeft(expiresAt) <= 0) return;
    const timer = setInterval(() => {
      const next = secondsLeft(expiresAt);
      setLeft(next);
      if (next <= 0) clearInterval(timer);
    }, 1000);
    return () => clearInterval(timer);
  }, [expiresAt]);

  return <p className="code-lifetime">{countdownText(left)}</p>;
}

/** The expiry as a local time of day, the way the approval notes write it. */
export function timeOfDay(date: string): string {
  return new Date(date).toLocaleTimeString("ru-RU", { hour: "2-digit", minute: "2-digit" });
}
