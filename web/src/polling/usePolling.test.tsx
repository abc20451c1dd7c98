import { act, render } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { fakeClockPerTest } from "../test/clock";
import { usePolling, type PollRound } from "./usePolling";

const { advance } = fakeClockPerTest();

/** A round the test answers by hand: each call waits until `answer` settles it. */
function handRound() {
  const rounds: { signal: AbortSignal; answer: (wait: number | null) => Promise<void> }[] = [];
  const round: PollRound = (signal) =>
    new Promise((resolve) => {
      rounds.push({ signal, answer: (wait) => act(async () => resolve(wait)) });
    });
  return { round, rounds };
}

function Poller(props: {
  round: PollRound;
  enabled?: boolean;
  restartKey?: unknown;
  firstAfter?: number;
  expose?: (now: () => void) => void;
}) {
  const now = usePolling(props.round, {
    enabled: props.enabled ?? true,
    restartKey: props.restartKey,
    firstAfter: props.firstAfter,
  });
  props.expose?.(now);
  return null;
}

describe("usePolling", () => {
  it("plans each round after the previous answer, with the wait that answer gave", async () => {
    const { round, rounds } = handRound();
    render(<Poller round={round} />);
    expect(rounds).toHaveLength(1);
    await advance(60_000);
    expect(rounds).toHaveLength(1);
    await rounds[0].answer(15_000);
    await advance(14_999);
    expect(rounds).toHaveLength(1);
    await advance(1);
    expect(rounds).toHaveLength(2);
    await rounds[1].answer(null);
    await advance(600_000);
    expect(rounds).toHaveLength(2);
  });

  it("a restart or a stop drops the answer in flight and its plan", async () => {
    const { round, rounds } = handRound();
    const view = render(<Poller round={round} restartKey="a" />);
    view.rerender(<Poller round={round} restartKey="b" />);
    expect(rounds.map((r) => r.signal.aborted)).toEqual([true, false]);
    await rounds[0].answer(1000);
    await advance(5000);
    expect(rounds).toHaveLength(2);
    view.rerender(<Poller round={round} restartKey="b" enabled={false} />);
    expect(rounds[1].signal.aborted).toBe(true);
    await rounds[1].answer(1000);
    await advance(5000);
    expect(rounds).toHaveLength(2);
  });

  it("going away drops the answer in flight", async () => {
    const { round, rounds } = handRound();
    const view = render(<Poller round={round} />);
    view.unmount();
    expect(rounds[0].signal.aborted).toBe(true);
    await rounds[0].answer(1000);
    await advance(5000);
    expect(rounds).toHaveLength(1);
  });

  it("polling now drops the planned round and the older answer; a stopped poll starts again", async () => {
    const { round, rounds } = handRound();
    let now = () => {};
    render(<Poller round={round} expose={(n) => (now = n)} />);
    await rounds[0].answer(10_000);
    act(() => now());
    act(() => now());
    expect(rounds.map((r) => r.signal.aborted)).toEqual([true, true, false]);
    await rounds[1].answer(1000);
    await advance(5000);
    expect(rounds).toHaveLength(3);
    await rounds[2].answer(null);
    act(() => now());
    expect(rounds).toHaveLength(4);
  });

  it("waits before the first round when asked to", async () => {
    const { round, rounds } = handRound();
    render(<Poller round={round} firstAfter={2000} />);
    await advance(1999);
    expect(rounds).toHaveLength(0);
    await advance(1);
    expect(rounds).toHaveLength(1);
  });
});
