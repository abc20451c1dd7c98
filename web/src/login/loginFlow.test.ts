import { describe, expect, it } from "vitest";
import { APPROVAL_EXPIRED, canSignIn, loginAfter, newLogin, type LoginEvent, type LoginState } from "./loginFlow";

const CHALLENGE = {
  telegramDeepLink: "https://t.me/quelmarin_bot?start=d_" + "a".repeat(43),
  expiresAt: "2030-05-01T12:10:00Z",
};
const typed: LoginState = { ...newLogin("alice"), password: "secret" };
const waiting: LoginState = { ...typed, password: "", challenge: CHALLENGE };

describe("the sign-in steps", () => {
  it.each<[string, LoginState, LoginEvent, Partial<LoginState>]>([
    ["sending clears the error and marks busy", { ...typed, error: "x" }, { type: "sent" }, { busy: true, error: "" }],
    [
      "a challenge switches to the approval view",
      { ...typed, busy: true },
      { type: "challenged", challenge: CHALLENGE },
      { challenge: CHALLENGE },
    ],
    [
      "the end of a sign-in clears the password, success or not",
      { ...typed, busy: true },
      { type: "sendEnded" },
      { password: "", busy: false },
    ],
    [
      "a refusal shows its text",
      typed,
      { type: "refused", error: "Неверный логин или пароль." },
      { error: "Неверный логин или пароль." },
    ],
    ["an expired approval says so and keeps the view", waiting, { type: "expired" }, { error: APPROVAL_EXPIRED }],
    ["a failed poll shows its text and keeps waiting", waiting, { type: "pollFailed", error: "t" }, { error: "t" }],
    ["an approval drops the challenge", waiting, { type: "approved" }, { challenge: null }],
    [
      "cancelling returns to the form without an error",
      { ...waiting, error: "t" },
      { type: "approvalDropped" },
      { challenge: null, error: "" },
    ],
    [
      "closing keeps the login and forgets the rest",
      { ...waiting, busy: true, resetMode: true, resetDone: true },
      { type: "closed" },
      { challenge: null, busy: false, resetMode: false, resetDone: false },
    ],
    ["opening clears the error", { ...typed, error: "t" }, { type: "opened" }, { error: "" }],
    ["a registered login replaces the field", typed, { type: "named", username: "alex_01" }, { username: "alex_01" }],
    ["an empty given login changes nothing", typed, { type: "named", username: "" }, {}],
    [
      "the reset hides the password",
      { ...typed, error: "t", resetDone: true },
      { type: "resetStarted" },
      { password: "", error: "", resetDone: false, resetMode: true },
    ],
    [
      "a finished reset returns with the login and the notice",
      { ...typed, resetMode: true },
      { type: "resetCompleted", username: "bob" },
      { username: "bob", resetMode: false, resetDone: true },
    ],
    ["remember login toggles", typed, { type: "rememberToggled" }, { remember: false }],
  ])("%s", (_case, before, event, change) => {
    expect(loginAfter(before, event)).toEqual({ ...before, ...change });
  });

  it.each<[string, Partial<LoginState>, boolean]>([
    ["both fields", {}, true],
    ["no login", { username: "" }, false],
    ["no password", { password: "" }, false],
    ["a sign-in running", { busy: true }, false],
  ])("with %s the form can be sent: %s", (_case, change, allowed) => {
    expect(canSignIn({ ...typed, ...change })).toBe(allowed);
  });
});
