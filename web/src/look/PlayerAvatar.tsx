import { useEffect, useRef, useState } from "react";

const SKIN_PREFIX = "data:image/png;base64,";

/** The head of the player's skin (face, then the hat layer over it), or the initials without one. */
export function PlayerAvatar({
  skin,
  initials,
  className,
}: {
  skin: string | null | undefined;
  initials: string;
  className?: string;
}) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [drawnFor, setDrawnFor] = useState<string | null>(null);
  const drawn = typeof skin === "string" && drawnFor === skin;

  useEffect(() => {
    if (typeof skin !== "string" || !skin.startsWith(SKIN_PREFIX)) return;
    let current = true;
    const image = new Image();
    image.onload = () => {
      const target = canvas.current;
      const context = target?.getContext("2d");
      if (!current || !context || image.width !== 64 || (image.height !== 32 && image.height !== 64)) return;
      context.clearRect(0, 0, 64, 64);
      context.imageSmoothingEnabled = false;
      context.drawImage(image, 8, 8, 8, 8, 0, 0, 64, 64);
      context.drawImage(image, 40, 8, 8, 8, 0, 0, 64, 64);
      setDrawnFor(skin);
    };
    image.src = skin;
    return () => {
      current = false;
    };
  }, [skin]);

  return (
    <span
      className={className ? `player-avatar ${className}` : "player-avatar"}
      role="img"
      aria-label={drawn ? "Голова игрового скина" : "Аватар игрока"}
    >
      <canvas ref={canvas} className="player-avatar__skin" width={64} height={64} hidden={!drawn} aria-hidden="true" />
      {!drawn && <span aria-hidden="true">{initials}</span>}
    </span>
  );
}
