import { describe, expect, it } from "vitest";
import { AccountError, isCancellation } from "../account/accountError";
import { REMEMBERED_USERNAME_KEY } from "../storage";
import { HOLD, installFakeHost, Refusal, settle } from "../test/fakeHost";
import { DeviceClient } from "./deviceClient";
import { SessionStore } from "./sessionStore";

const UUID = "0b6f2c3e-8d4a-4f1e-9a7b-2c5d6e7f8a9b";
const ACCOUNT = { status: "AUTHENTICATED", platformUserId: UUID, username: "alice" };
const CHALLENGE = {
  telegramDeepLink: `https://t.me/quelmarin_bot?start=d_${"a".repeat(43)}`,
  expiresAt: "2099-01-01T00:00:00Z",
};
const ok = (body: unknown) => ({ status: 200, body });

async function outcome(promise: Promise<unknown>): Promise<unknown> {
  try {
    return await promise;
  } catch (error) {
    if (error instanceof AccountError) return error.code;
    if (isCancellation(error)) return "cancelled";
    throw error;
  }
}

/** Operations of the device requests sent so far. */
function operations(host: ReturnType<typeof installFakeHost>): unknown[] {
  return host.calls.filter((c) => c.name === "device_request").map((c) => c.args.operation);
}

describe("device replies", () => {
  it.each([
    ["begin", { status: 401, body: {} }, "BACKEND_ERROR"],
    ["begin", { status: 409, body: { code: "REGISTRATION_EXPIRED" } }, "BACKEND_ERROR"],
    ["begin", { status: 429, body: { code: "RATE_LIMITED" } }, "RATE_LIMITED"],
    ["begin", { status: 403, body: { code: "DEVICE_LIMIT" } }, "DEVICE_LIMIT"],
    ["begin", new Refusal("Login cancelled"), "NETWORK_ERROR"],
    ["begin", new Refusal("Secure credential storage unavailable"), "CREDENTIAL_STORAGE_UNAVAILABLE"],
    ["begin", new Refusal("Secure credential storage failed"), "CREDENTIAL_STORAGE_UNAVAILABLE"],
    ["begin", new Refusal("Secure credential storage unavailable "), "NETWORK_ERROR"],
    ["restore", new Refusal("Secure credential storage unavailable"), "CREDENTIAL_STORAGE_UNAVAILABLE"],
    [
      "begin",
      ok({ ...CHALLENGE, telegramDeepLink: `https://t.me/quelmarin_bot?start=pw_${"a".repeat(43)}` }),
      "INVALID_RESPONSE",
    ],
    ["begin", ok({ ...CHALLENGE, expiresAt: "never" }), "INVALID_RESPONSE"],
    ["begin", ok(CHALLENGE), CHALLENGE],
    ["poll", ok({ state: "PENDING" }), null],
    ["poll", ok({ state: "REVOKED" }), "INVALID_DEVICE"],
    ["poll", ok({ ...ACCOUNT, username: "Alice" }), "INVALID_RESPONSE"],
    ["poll", ok({ ...ACCOUNT, platformUserId: "42" }), "INVALID_RESPONSE"],
    ["poll", ok(ACCOUNT), ACCOUNT],
    ["restore", ok(null), null],
    ["restore", ok(ACCOUNT), ACCOUNT],
  ] as const)("%s with %o gives %o", async (operation, reply, expected) => {
    installFakeHost().respond("device_request", reply);
    const run = {
      begin: () => DeviceClient.begin(" alice ", "secret"),
      poll: () => DeviceClient.poll(),
      restore: () => DeviceClient.restore(),
    }[operation];
    expect(await outcome(run())).toEqual(expected);
  });

  it("only begin sends the login (trimmed) and the password (as typed)", async () => {
    const host = installFakeHost().respond("device_request", ok(CHALLENGE));
    await DeviceClient.begin(" alice ", " secret ");
    await DeviceClient.cancel();
    expect(host.calls.map((c) => c.args)).toEqual([
      { operation: "begin", username: "alice", password: " secret " },
      { operation: "cancel" },
    ]);
  });
});

describe("session store", () => {
  it("a poll that finds the device approved signs in; a pending one does not", async () => {
    const host = installFakeHost();
    const store = new SessionStore();
    host.respond("device_request", ok({ state: "PENDING" }));
    expect(await store.finishDevice()).toBeNull();
    expect(store.getSessionUsername()).toBeNull();
    host.respond("device_request", ok(ACCOUNT));
    await store.finishDevice();
    expect([store.getSessionUsername(), store.getPlatformUserId()]).toEqual(["alice", UUID]);
  });

  it.each([
    [true, " alice ", "alice"],
    [false, " alice ", null],
  ])("remember %s stores %j as %j", async (remember, username, stored) => {
    installFakeHost().respond("device_request", ok(CHALLENGE));
    window.localStorage.setItem(REMEMBERED_USERNAME_KEY, "earlier");
    await new SessionStore().login({ username, password: "pw", remember });
    expect(window.localStorage.getItem(REMEMBERED_USERNAME_KEY)).toBe(stored);
  });

  it("a sign-in cancelled during its begin sends cancel once the begin answered, and remembers nothing", async () => {
    const host = installFakeHost();
    host.respond("device_request", (args: Record<string, unknown>) => (args.operation === "cancel" ? ok({}) : HOLD));
    const store = new SessionStore();
    const controller = new AbortController();
    window.localStorage.setItem(REMEMBERED_USERNAME_KEY, "earlier");
    const login = outcome(store.login({ username: "bob", password: "pw", remember: true }, controller.signal));
    await settle();
    controller.abort();
    expect(operations(host)).toEqual(["begin"]);
    await host.release("device_request", ok(CHALLENGE));
    expect(await login).toBe("cancelled");
    expect(operations(host)).toEqual(["begin", "cancel"]);
    expect(window.localStorage.getItem(REMEMBERED_USERNAME_KEY)).toBe("earlier");
  });

  it("the late cancel of an abandoned sign-in is not sent once a newer sign-in has started", async () => {
    const host = installFakeHost();
    const store = new SessionStore();
    const first = new AbortController();
    const firstLogin = outcome(store.login({ username: "bob", password: "pw", remember: true }, first.signal));
    await settle();
    first.abort();
    const secondLogin = outcome(store.login({ username: "bob", password: "pw2", remember: true }));
    await settle();
    await host.release("device_request", ok(CHALLENGE)); // the first begin answers late
    expect(await firstLogin).toBe("cancelled");
    await host.release("device_request", ok(CHALLENGE));
    expect(await secondLogin).toEqual(CHALLENGE);
    expect(operations(host)).toEqual(["begin", "begin"]);
  });

  it("a sign-in waits for the start-up restore and sends no begin when the restore signed in", async () => {
    const host = installFakeHost();
    const store = new SessionStore();
    const restore = store.restore();
    const login = outcome(store.login({ username: "alice", password: "pw", remember: true }));
    await settle();
    expect(operations(host)).toEqual(["restore"]);
    await host.release("device_request", ok(ACCOUNT));
    await restore;
    expect(await login).toBe("cancelled");
    expect(operations(host)).toEqual(["restore"]);
    expect(store.getSessionUsername()).toBe("alice");
  });

  it.each([
    ["finds no device", ok(null)],
    ["fails", new Refusal("Backend unreachable")],
  ])("a sign-in goes on once a start-up restore that %s has ended", async (_case, reply) => {
    const host = installFakeHost();
    const store = new SessionStore();
    void store.restore().catch(() => {});
    const login = outcome(store.login({ username: "alice", password: "pw", remember: true }));
    await settle();
    if (reply instanceof Refusal) await host.refuse("device_request", reply.text);
    else await host.release("device_request", reply);
    await settle();
    expect(operations(host)).toEqual(["restore", "begin"]);
    await host.release("device_request", ok(CHALLENGE));
    expect(await login).toEqual(CHALLENGE);
  });

  it("sign-out forgets the account before asking the core, and passes the core's failure on", async () => {
    const host = installFakeHost().respond("device_request", ok(ACCOUNT));
    const store = new SessionStore();
    await store.restore();
    host.respond("device_request", new Refusal("Backend unreachable"));
    const logout = outcome(store.logout());
    expect(store.getSessionUsername()).toBeNull();
    expect(await logout).toBe("NETWORK_ERROR");
  });

  it("removes the keys of earlier versions from both storages when made", () => {
    for (const storage of [window.localStorage, window.sessionStorage]) {
      storage.setItem("quelmarin.mock-user", "x");
      storage.setItem("pelvan-server-launcher.mock-session", "x");
    }
    new SessionStore();
    for (const storage of [window.localStorage, window.sessionStorage]) expect(storage.length).toBe(0);
  });
});
