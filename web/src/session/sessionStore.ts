import { cancellation } from "../account/accountError";
import { hasHost } from "../host";
import { readKey, REMEMBERED_USERNAME_KEY, removeKey, removeLegacyKeys, writeKey } from "../storage";
import { DeviceClient, type Account, type DeviceChallenge } from "./deviceClient";

export interface LoginRequest {
  username: string;
  password: string;
  remember: boolean;
}

/** The signed-in account, held in memory only: every page load starts signed out. */
export class SessionStore {
  private account: Account | null = null;
  private logins = 0;
  private restoring: Promise<Account | null> | null = null;

  constructor() {
    removeLegacyKeys();
  }

  getSessionUsername(): string | null {
    return this.account?.username ?? null;
  }

  getPlatformUserId(): string | null {
    return this.account?.platformUserId ?? null;
  }

  getRememberedUsername(): string {
    try {
      return readKey(REMEMBERED_USERNAME_KEY) ?? "";
    } catch {
      return "";
    }
  }

  /** Starts a device approval; signing in happens only when a later poll reports it approved. */
  async login(request: LoginRequest, signal?: AbortSignal): Promise<DeviceChallenge> {
    const number = ++this.logins;
    // A begin would make the core drop the credential that a running restore is using, so the
    // restore finishes first; when it signed the player in there is nothing left to do.
    if (this.restoring) {
      const restored = await this.restoring.catch(() => null);
      if (restored || signal?.aborted) throw cancellation(signal);
    }
    const challenge = await DeviceClient.begin(request.username, request.password);
    if (signal?.aborted) {
      // A newer sign-in has already replaced this approval in the core; cancelling now would
      // revoke the newer one instead.
      if (number === this.logins) await DeviceClient.cancel().catch(() => {});
      throw cancellation(signal);
    }
    if (request.remember) writeKey(REMEMBERED_USERNAME_KEY, request.username.trim());
    else removeKey(REMEMBERED_USERNAME_KEY);
    return challenge;
  }

  async finishDevice(signal?: AbortSignal): Promise<Account | null> {
    const account = await DeviceClient.poll();
    if (signal?.aborted) throw cancellation(signal);
    if (account) this.account = account;
    return account;
  }

  restore(): Promise<Account | null> {
    if (!hasHost()) return Promise.resolve(null);
    const running = DeviceClient.restore().then((account) => {
      this.account = account;
      return account;
    });
    this.restoring = running;
    void running
      .finally(() => {
        if (this.restoring === running) this.restoring = null;
      })
      .catch(() => {});
    return running;
  }

  async logout(): Promise<void> {
    this.account = null;
    if (hasHost()) await DeviceClient.logout();
  }
}

/** The page's one store, made before the first render (which also clears the legacy keys). */
export const sessionStore = new SessionStore();
