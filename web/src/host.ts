// The one module that touches the launcher's bridge object. Every other module reaches the core
// through these functions, so that the page keeps working (degraded) in an ordinary browser.

export type Unlisten = () => Promise<void>;

export interface HostBridge {
  invoke(name: string, args?: object): Promise<unknown>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
  window: {
    minimize(): Promise<void>;
    toggleMaximize(): Promise<void>;
    hide(): Promise<void>;
    close(): Promise<void>;
    startDragging(): Promise<void>;
    isMaximized(): Promise<boolean>;
    onResize(handler: () => void): Promise<Unlisten>;
  };
}

declare global {
  interface Window {
    __QM_HOST__?: HostBridge;
    __QM_IN_HOST__?: boolean;
  }
}

export const DESKTOP_REQUIRED = "Minecraft запускается только из Windows Launcher, не из браузера.";
export const WINDOW_CONTROLS_REQUIRED = "Window controls require Windows Launcher";
const BRIDGE_MISSING = "Host bridge is missing";

/** A failure of the core: its message is the core's text, exactly as the bridge rejected with it. */
export class HostError extends Error {
  constructor(message: string) {
    super(message);
    this.name = "HostError";
  }
}

function bridge(): HostBridge | undefined {
  return window.__QM_HOST__ ?? undefined;
}

/** Asked at every use, never cached: the bridge object is what decides. */
export function hasHost(): boolean {
  return bridge() !== undefined;
}

/** The host's own marker, which the update panel and the community links test instead. */
export function inHostMarker(): boolean {
  return window.__QM_IN_HOST__ === true;
}

export function requireDesktop(): void {
  if (!hasHost()) throw new HostError(DESKTOP_REQUIRED);
}

/** The text of any failure: the bridge rejects with plain strings, page code throws Errors. */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

async function host<T>(call: (h: HostBridge) => Promise<T>, missing = BRIDGE_MISSING): Promise<T> {
  const h = bridge();
  if (!h) throw new HostError(missing);
  try {
    return await call(h);
  } catch (error) {
    throw error instanceof HostError ? error : new HostError(errorText(error));
  }
}

/** Calls a command of the core with one object of named arguments; the typed form is `call` of
 * commands.ts, which every page module uses. */
export function invokeCommand(name: string, args: object): Promise<unknown> {
  return host((h) => h.invoke(name, args));
}

/** Subscribes to a pushed event; resolves with the unsubscribe operation. */
export function listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten> {
  return host((h) => h.listen(event, handler));
}

/**
 * Starts a subscription from a mount effect and returns its synchronous clean-up. A clean-up that
 * comes before the subscription resolves unsubscribes as soon as it does, and the handler never
 * fires after the clean-up.
 */
export function subscribe(
  start: (handler: (payload: unknown) => void) => Promise<Unlisten>,
  handler: (payload: unknown) => void,
  onError: (error: unknown) => void = () => {},
): () => void {
  let current = true;
  let unlisten: Unlisten | null = null;
  start((payload) => {
    if (current) handler(payload);
  }).then(
    (u) => {
      if (current) unlisten = u;
      else void u().catch(() => {});
    },
    (error) => {
      if (current) onError(error);
    },
  );
  return () => {
    current = false;
    if (unlisten) void unlisten().catch(() => {});
  };
}

export type WindowAction = "minimize" | "maximize" | "hide" | "close";

export const WindowApi = {
  run(action: WindowAction): Promise<void> {
    return host((h) => {
      switch (action) {
        case "minimize":
          return h.window.minimize();
        case "maximize":
          return h.window.toggleMaximize();
        case "hide":
          return h.window.hide();
        case "close":
          return h.window.close();
      }
    }, WINDOW_CONTROLS_REQUIRED);
  },
  isMaximized(): Promise<boolean> {
    if (!hasHost()) return Promise.resolve(false);
    return host((h) => h.window.isMaximized());
  },
  onResize(handler: () => void): Promise<Unlisten> {
    if (!hasHost()) return Promise.resolve(async () => {});
    return host((h) => h.window.onResize(handler));
  },
};
