import { act } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";

/** Fake timers for every test of the file, and a switch for whether the document is hidden. */
export function fakeClockPerTest(): { setHidden: (hidden: boolean) => void; advance: (ms: number) => Promise<void> } {
  let hidden = false;
  beforeEach(() => {
    vi.useFakeTimers();
    hidden = false;
    Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
    Object.defineProperty(document, "visibilityState", {
      configurable: true,
      get: () => (hidden ? "hidden" : "visible"),
    });
  });
  afterEach(() => vi.useRealTimers());
  return {
    setHidden: (value) => {
      hidden = value;
    },
    advance: async (ms) => {
      await act(() => vi.advanceTimersByTimeAsync(ms));
    },
  };
}
