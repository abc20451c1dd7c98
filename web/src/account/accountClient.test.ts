import { describe, expect, it } from "vitest";
import { installFakeHost, Refusal } from "../test/fakeHost";
import {
  AccountClient,
  makeAccountTransport,
  type AccountRequest,
  type BackendReply,
  type Registration,
} from "./accountClient";
import { AccountError, AccountErrorMessages, accountErrorMessage, isCancellation } from "./accountError";
import { isTelegramDeepLink } from "./checks";

const token = (n: number, c = "a") => c.repeat(n);
const LINK = `https://t.me/quelmarin_bot?start=${token(40)}`;
const UUID = "0b6f2c3e-8d4a-4f1e-9a7b-2c5d6e7f8a9b";
const LATER = "2099-01-01T00:00:00Z";

const registration: Registration = {
  registrationId: UUID,
  pollingToken: token(40),
  telegramDeepLink: LINK,
  expiresAt: LATER,
  verificationCode: "ABCDE-23456",
};

/** A client whose transport records the requests and answers with one reply. */
function client(reply: BackendReply = { status: 200, body: {} }) {
  const sent: AccountRequest[] = [];
  const c = new AccountClient(async (request) => {
    sent.push(request);
    return reply;
  });
  return { c, sent };
}

async function code(promise: Promise<unknown>): Promise<string> {
  try {
    await promise;
  } catch (error) {
    if (error instanceof AccountError) return error.code;
    throw error;
  }
  return "ok";
}

describe("messenger deep links", () => {
  it.each([
    [LINK, true],
    [`https://T.ME/quelmarin_bot?start=${token(40)}`, true],
    [`https://t.me:443/quelmarin_bot?start=${token(40)}`, true],
    [`https://t.me:8443/quelmarin_bot?start=${token(40)}`, false],
    [`http://t.me/quelmarin_bot?start=${token(40)}`, false],
    [`https://user:pw@t.me/quelmarin_bot?start=${token(40)}`, false],
    [`${LINK}#x`, false],
    [`${LINK}#`, false],
    [`${LINK}&ref=1`, false],
    [`https://t.me/quelmarin_bot?Start=${token(40)}`, false],
    [`https://t.me/quelmarin_bot/x?start=${token(40)}`, false],
    [`https://t.me/${token(4, "b")}?start=${token(40)}`, false],
    [`https://t.me/${token(5, "b")}?start=${token(40)}`, true],
    [`https://t.me/${token(32, "b")}?start=${token(40)}`, true],
    [`https://t.me/${token(33, "b")}?start=${token(40)}`, false],
    [`https://t.me/quelmarin_bot?start=${token(31)}`, false],
    [`https://t.me/quelmarin_bot?start=${token(32)}`, true],
    [`https://t.me/quelmarin_bot?start=${token(64)}`, true],
    [`https://t.me/quelmarin_bot?start=${token(65)}`, false],
    [`https://example.org/quelmarin_bot?start=${token(40)}`, false],
    ["not a link", false],
  ])("%s -> %s", (link, verdict) => {
    expect(isTelegramDeepLink(link)).toBe(verdict);
  });
});

describe("input checks before anything is sent", () => {
  const key = token(43, "K");
  it.each([
    ["a password of 11 code points", "alice", "x".repeat(11), key, "INVALID_PASSWORD"],
    ["19 four-byte characters (76 bytes)", "alice", "😀".repeat(19), key, "INVALID_PASSWORD"],
    ["18 four-byte characters (72 bytes)", "alice", "😀".repeat(18), key, "ok"],
    ["a login starting with a digit", "1alice", "x".repeat(12), key, "INVALID_USERNAME"],
    ["a bad login before a bad password", "a", "short", key, "INVALID_USERNAME"],
    ["an alpha key of 42 characters", "alice", "x".repeat(12), token(42), "INVALID_ALPHA_KEY"],
    ["an alpha key of 44 characters", "alice", "x".repeat(12), token(44), "INVALID_ALPHA_KEY"],
  ])("%s", async (_case, login, password, alphaKey, expected) => {
    const { c, sent } = client({ status: 201, body: registration });
    expect(await code(c.register(login, password, alphaKey))).toBe(expected);
    expect(sent.length).toBe(expected === "ok" ? 1 : 0);
  });

  it("sends the login trimmed and the password exactly as typed", async () => {
    const { c, sent } = client({ status: 201, body: registration });
    await c.register("  alice ", " pass word 12 ", ` ${token(43, "K")} `);
    expect(sent[0]).toEqual({
      operation: "register",
      body: { username: "alice", password: " pass word 12 ", alphaKey: token(43, "K") },
    });
  });
});

describe("failed replies", () => {
  it.each([
    [{ status: 409, body: { code: "IDENTITY_CONFLICT" } }, "IDENTITY_CONFLICT"],
    [{ status: 409, body: { code: "WHATEVER" } }, "USERNAME_UNAVAILABLE"],
    [{ status: 500, body: "<html>oops</html>" }, "BACKEND_ERROR"],
    [{ status: 400, body: null }, "INVALID_VERIFICATION"],
    [{ status: 401, body: {} }, "INVALID_LOGIN"],
    [{ status: 404, body: {} }, "REGISTRATION_NOT_FOUND"],
    [{ status: 410, body: {} }, "REGISTRATION_EXPIRED"],
    [{ status: 429, body: {} }, "RATE_LIMITED"],
    [{ status: 503, body: {} }, "VERIFICATION_NOT_CONFIGURED"],
    [{ status: 418, body: [] }, "BACKEND_ERROR"],
    [{ status: 201, body: null }, "INVALID_RESPONSE"],
  ])("%o gives %s", async (reply, expected) => {
    const { c } = client(reply);
    expect(await code(c.register("alice", "x".repeat(12), token(43)))).toBe(expected);
  });

  it.each([
    [new AccountError("IDENTITY_CONFLICT", 409), "Логин или Telegram уже связан с другим аккаунтом."],
    [new AccountError("SOMETHING_NEW", 500), AccountErrorMessages.BACKEND_ERROR],
    [new Error("boom"), AccountErrorMessages.NETWORK_ERROR],
    ["text", AccountErrorMessages.NETWORK_ERROR],
  ])("%o is shown as its text", (error, text) => {
    expect(accountErrorMessage(error)).toBe(text);
  });
});

describe("reply checks", () => {
  it.each([
    ["a verification code with O", { ...registration, verificationCode: "ABCDO-23456" }, "INVALID_RESPONSE"],
    ["a verification code with 1", { ...registration, verificationCode: "ABCDE-12345" }, "INVALID_RESPONSE"],
    ["an expiry that is no date", { ...registration, expiresAt: "garbage" }, "INVALID_RESPONSE"],
    ["a registration id that is no UUID", { ...registration, registrationId: "42" }, "INVALID_RESPONSE"],
    ["a 40-character polling token", registration, "ok"],
  ])("register: %s", async (_case, body, expected) => {
    const { c } = client({ status: 201, body });
    expect(await code(c.register("alice", "x".repeat(12), token(43)))).toBe(expected);
  });

  it.each([
    ["a 40-character polling token", { ...registration, pollingToken: token(40) }, "INVALID_RESPONSE"],
    ["a 43-character polling token", { ...registration, pollingToken: token(43) }, "ok"],
    [
      "another registration id",
      { ...registration, registrationId: UUID.replace("0b", "1b"), pollingToken: token(43) },
      "INVALID_RESPONSE",
    ],
  ])("restart: %s", async (_case, body, expected) => {
    const { c } = client({ status: 200, body });
    expect(await code(c.restart(registration))).toBe(expected);
  });

  it.each([
    [{ state: "PENDING", expiresAt: LATER }, "ok"],
    [{ state: "COMPLETED", expiresAt: LATER }, "INVALID_RESPONSE"],
    [{ state: "COMPLETED", expiresAt: LATER, platformUserId: UUID }, "ok"],
    [{ state: "DONE", expiresAt: LATER }, "INVALID_RESPONSE"],
  ])("status %o -> %s", async (body, expected) => {
    const { c } = client({ status: 200, body });
    expect(await code(c.status(registration))).toBe(expected);
  });

  it.each([
    [`https://t.me/quelmarin_bot?start=pw_${token(43)}`, "ok"],
    [`https://t.me/quelmarin_bot?start=d_${token(43)}`, "INVALID_RESPONSE"],
    [`https://t.me/quelmarin_bot?start=pw_${token(42)}`, "INVALID_RESPONSE"],
  ])("reset start with link %s -> %s", async (telegramDeepLink, expected) => {
    const { c } = client({ status: 200, body: { launcherToken: token(43), telegramDeepLink, expiresAt: LATER } });
    expect(await code(c.startPasswordReset("alice"))).toBe(expected);
  });
});

describe("password reset completion", () => {
  const ticket = { launcherToken: token(43), telegramDeepLink: LINK, expiresAt: LATER };
  it.each([
    [" abcde-12345 ", "ABCDE-12345"],
    ["ABCDE12345", "ABCDE12345"],
    ["abc-de-12345", null],
    ["ABCDG-12345", null],
  ])("the code %j is sent as %j", async (typed, sentCode) => {
    const { c, sent } = client({ status: 200, body: { status: "PASSWORD_RESET" } });
    const result = await code(c.completePasswordReset(ticket, typed, "x".repeat(12)));
    if (sentCode === null) {
      expect(result).toBe("INVALID_PASSWORD_RESET");
      expect(sent).toEqual([]);
    } else {
      expect(result).toBe("ok");
      expect(sent[0]).toEqual({
        operation: "resetcomplete",
        reset: { launcherToken: token(43), code: sentCode, password: "x".repeat(12) },
      });
    }
  });

  it("an expired ticket fails without a request", async () => {
    const { c, sent } = client();
    const expired = { ...ticket, expiresAt: "2000-01-01T00:00:00Z" };
    expect(await code(c.completePasswordReset(expired, "ABCDE12345", "x".repeat(12)))).toBe("INVALID_PASSWORD_RESET");
    expect(sent).toEqual([]);
  });

  it("a reply without the reset status fails its check", async () => {
    const { c } = client({ status: 200, body: { status: "OK" } });
    expect(await code(c.completePasswordReset(ticket, "ABCDE12345", "x".repeat(12)))).toBe("INVALID_RESPONSE");
  });
});

describe("transport", () => {
  it("sends the request as the one argument of account_request", async () => {
    const host = installFakeHost().respond("account_request", { status: 200, body: { ok: 1 } });
    const reply = await makeAccountTransport()({ operation: "resetstart", reset: { username: "alice" } });
    expect(host.calls.at(-1)?.args).toEqual({ request: { operation: "resetstart", reset: { username: "alice" } } });
    expect(reply).toEqual({ status: 200, body: { ok: 1 } });
  });

  it("a refused command is a network error, and a cancellation once the caller cancelled", async () => {
    installFakeHost().respond("account_request", new Refusal("Backend unreachable"));
    const transport = makeAccountTransport();
    expect(await code(transport({ operation: "resetstart", reset: { username: "alice" } }))).toBe("NETWORK_ERROR");

    const controller = new AbortController();
    const host = installFakeHost();
    const pending = transport({ operation: "resetstart", reset: { username: "alice" } }, controller.signal).catch(
      (e) => e,
    );
    controller.abort();
    await host.refuse("account_request", "Backend unreachable");
    expect(isCancellation(await pending)).toBe(true);
  });

  it("a reply that arrives after cancelling ends with the cancellation", async () => {
    const host = installFakeHost();
    const controller = new AbortController();
    const pending = makeAccountTransport()(
      { operation: "resetstart", reset: { username: "a" } },
      controller.signal,
    ).catch((e) => e);
    controller.abort();
    await host.release("account_request", { status: 200, body: {} });
    expect(isCancellation(await pending)).toBe(true);
  });
});
