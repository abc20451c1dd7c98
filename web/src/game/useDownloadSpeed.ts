import { useEffect, useRef, useState } from "react";
import type { UpdateStatus } from "./types";

/**
 * Bytes per second of the running download, smoothed over the samples; 0 (shown as nothing) on the
 * first sample, outside a download and after the byte count went down (a restarted download).
 */
export function useDownloadSpeed(update: UpdateStatus): number {
  const [speed, setSpeed] = useState(0);
  const previous = useRef<{ bytes: number; time: number } | null>(null);
  const { downloadedBytes, phase } = update;

  useEffect(() => {
    const now = Date.now();
    const last = previous.current;
    previous.current = { bytes: downloadedBytes, time: now };
    if (!last) return;
    const seconds = (now - last.time) / 1000;
    if (phase === "DOWNLOADING" && seconds > 0 && downloadedBytes >= last.bytes) {
      const rate = (downloadedBytes - last.bytes) / seconds;
      setSpeed((s) => 0.7 * s + 0.3 * rate);
    } else {
      setSpeed(0);
    }
  }, [downloadedBytes, phase]);

  return speed;
}
