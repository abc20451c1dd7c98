// An in-memory launcher host with exactly the bridge's interface. Every call is logged in order
// and stays pending until the test releases it (in any order), unless a responder answers it.
import { act } from "@testing-library/react";
import type { HostBridge, Unlisten } from "../host";

interface Call {
  name: string;
  args: Record<string, unknown>;
  resolve: (value: unknown) => void;
  reject: (text: string) => void;
  settled: boolean;
}

type Responder = (args: Record<string, unknown>) => unknown;

/** A responder's answer that leaves the call pending for the test to release. */
export const HOLD = Symbol("hold");

/** A responder that rejects with the core's text. */
export class Refusal {
  constructor(readonly text: string) {}
}

export class FakeHost {
  readonly calls: Call[] = [];
  private readonly responders = new Map<string, Responder>();
  private readonly listeners = new Map<string, Set<(payload: unknown) => void>>();
  private resizeHandlers = new Set<() => void>();

  /** Answers every call of `name` (a command, or a host operation such as "window.isMaximized"). */
  respond(name: string, responder: Responder | unknown): this {
    this.responders.set(name, typeof responder === "function" ? (responder as Responder) : () => responder);
    return this;
  }

  /** The names of all calls so far, in the order they were made. */
  names(): string[] {
    return this.calls.map((c) => c.name);
  }

  count(name: string): number {
    return this.calls.filter((c) => c.name === name).length;
  }

  pending(name?: string): Call[] {
    return this.calls.filter((c) => !c.settled && (name === undefined || c.name === name));
  }

  /** Releases the oldest pending call of `name` (or the one at `index` among them) with a value. */
  async release(name: string, value: unknown, index = 0): Promise<void> {
    const call = this.pending(name)[index];
    if (!call) throw new Error(`no pending call of ${name}`);
    await act(async () => {
      call.resolve(value);
    });
  }

  /** Releases the oldest pending call of `name` with a refusal text. */
  async refuse(name: string, text: string, index = 0): Promise<void> {
    const call = this.pending(name)[index];
    if (!call) throw new Error(`no pending call of ${name}`);
    await act(async () => {
      call.reject(text);
    });
  }

  /** Delivers an event the way the core does: its payload as JSON text. */
  async emit(event: string, payload: unknown): Promise<void> {
    await act(async () => {
      this.bridge.__emit(event, JSON.stringify(payload));
    });
  }

  async resize(): Promise<void> {
    await act(async () => {
      for (const handler of this.resizeHandlers) handler();
    });
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  private call<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
    return new Promise<T>((resolve, reject) => {
      const call: Call = {
        name,
        args,
        settled: false,
        resolve: (value) => {
          call.settled = true;
          resolve(value as T);
        },
        reject: (text) => {
          call.settled = true;
          reject(text);
        },
      };
      this.calls.push(call);
      const responder = this.responders.get(name);
      if (!responder) return;
      let answer: unknown;
      try {
        answer = responder(args);
      } catch (error) {
        call.reject(String(error));
        return;
      }
      if (answer === HOLD) return;
      if (answer instanceof Refusal) call.reject(answer.text);
      else call.resolve(answer);
    });
  }

  readonly bridge: HostBridge & { __emit(event: string, payloadJson: string): void } = {
    invoke: (name, args) => this.call(name, { ...(args as Record<string, unknown>) }),
    listen: async (event, handler) => {
      await this.call("event.listen", { event });
      const set = this.listeners.get(event) ?? new Set();
      set.add(handler);
      this.listeners.set(event, set);
      const unlisten: Unlisten = async () => {
        set.delete(handler);
        await this.call("event.unlisten", { event });
      };
      return unlisten;
    },
    window: {
      minimize: () => this.call("window.minimize"),
      toggleMaximize: () => this.call("window.toggleMaximize"),
      hide: () => this.call("window.hide"),
      close: () => this.call("window.close"),
      startDragging: () => this.call("window.startDragging"),
      isMaximized: () => this.call<boolean>("window.isMaximized"),
      onResize: async (handler) => {
        await this.call("event.listen", { event: "host:window-resized" });
        this.resizeHandlers.add(handler);
        return async () => {
          this.resizeHandlers.delete(handler);
          await this.call("event.unlisten", { event: "host:window-resized" });
        };
      },
    },
    __emit: (event, payloadJson) => {
      const payload: unknown = JSON.parse(payloadJson);
      for (const handler of this.listeners.get(event) ?? []) handler(payload);
    },
  };
}

/** Puts a fresh fake host into the page, as the launcher's host script would. */
export function installFakeHost(): FakeHost {
  const host = new FakeHost();
  host.respond("event.listen", null).respond("event.unlisten", null);
  window.__QM_HOST__ = Object.freeze(host.bridge);
  window.__QM_IN_HOST__ = true;
  return host;
}

/** Lets every settled promise run its continuations inside act. */
export async function settle(): Promise<void> {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}
