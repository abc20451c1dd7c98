import { describe, expect, it } from "vitest";
import { AccountErrorMessages } from "../account/accountError";
import type { Registration } from "../account/accountClient";
import {
  canRegister,
  COPY_FAILED,
  NEW_REGISTRATION,
  nextCheckAfter,
  registrationAfter,
  type RegistrationEvent,
  type RegistrationState,
} from "./registrationFlow";

const HELD: Registration = {
  registrationId: "3f2a9d64-1c7b-4e21-9f10-8a5b6c7d8e9f",
  pollingToken: "p".repeat(43),
  telegramDeepLink: "https://t.me/quelmarin_bot?start=r_" + "a".repeat(43),
  expiresAt: "2030-01-01T00:10:00Z",
  verificationCode: "ABCDE-FGH23",
};
const RENEWED: Registration = { ...HELD, verificationCode: "KMNPQ-RSTUV" };
const typed: RegistrationState = {
  ...NEW_REGISTRATION,
  login: "alex_01",
  password: "correct horse battery",
  alphaKey: "k".repeat(43),
};
const pending: RegistrationState = { ...typed, password: "", alphaKey: "", registration: HELD, step: "pending" };
const expired: RegistrationState = { ...pending, step: "expired", error: AccountErrorMessages.REGISTRATION_EXPIRED };

describe("the registration steps", () => {
  it.each<[string, RegistrationState, RegistrationEvent, Partial<RegistrationState>]>([
    ["sending clears the error and marks busy", { ...typed, error: "x" }, { type: "sent" }, { busy: true, error: "" }],
    [
      "a held registration waits in pending",
      { ...typed, busy: true },
      { type: "held", registration: HELD },
      { registration: HELD, step: "pending" },
    ],
    [
      "the end of a register empties the secrets, keeps the login",
      { ...typed, busy: true },
      { type: "registerEnded" },
      { busy: false, password: "", alphaKey: "" },
    ],
    [
      "a refusal shows its text and keeps the step",
      typed,
      { type: "refused", error: "Ключ недействителен" },
      { error: "Ключ недействителен" },
    ],
    ["PENDING clears the error", { ...pending, error: "x" }, { type: "answered", state: "PENDING" }, { error: "" }],
    [
      "COMPLETED drops the registration",
      pending,
      { type: "answered", state: "COMPLETED" },
      { registration: null, step: "completed" },
    ],
    [
      "EXPIRED shows the expiry",
      pending,
      { type: "answered", state: "EXPIRED" },
      { step: "expired", error: AccountErrorMessages.REGISTRATION_EXPIRED },
    ],
    ...[400, 404, 410].map((status): [string, RegistrationState, RegistrationEvent, Partial<RegistrationState>] => [
      `a check refused with ${status} keeps the registration to renew`,
      pending,
      { type: "checkFailed", error: "t", status },
      { step: "expired", error: "t" },
    ]),
    [
      "a check refused with 429 stays pending",
      pending,
      { type: "checkFailed", error: "t", status: 429 },
      { error: "t" },
    ],
    ["a lost connection stays pending", pending, { type: "checkFailed", error: "t", status: 0 }, { error: "t" }],
    ["the retry clears the error", { ...pending, error: "t" }, { type: "retried" }, { error: "" }],
    [
      "a renewal starts by clearing the copied mark",
      { ...expired, copied: true },
      { type: "sent" },
      { busy: true, error: "", copied: false },
    ],
    [
      "a renewal brings back pending",
      { ...expired, busy: true },
      { type: "held", registration: RENEWED },
      { registration: RENEWED, step: "pending" },
    ],
    [
      "a new registration's code is not copied yet",
      { ...typed, copied: true },
      { type: "held", registration: RENEWED },
      { registration: RENEWED, step: "pending", copied: false },
    ],
    ["a failed copy says so", pending, { type: "copyFailed" }, { error: COPY_FAILED }],
    [
      "closing keeps only the login",
      { ...pending, copied: true, busy: true, error: "t" },
      { type: "closed" },
      { ...NEW_REGISTRATION, login: "alex_01" },
    ],
    ["opening clears the error", { ...typed, error: "t" }, { type: "opened" }, { error: "" }],
  ])("%s", (_case, before, event, change) => {
    expect(registrationAfter(before, event)).toEqual({ ...before, ...change });
  });

  it.each<[string, RegistrationEvent, number | null]>([
    ["PENDING", { type: "answered", state: "PENDING" }, 3000],
    ["COMPLETED", { type: "answered", state: "COMPLETED" }, null],
    ["EXPIRED", { type: "answered", state: "EXPIRED" }, null],
    ["429", { type: "checkFailed", error: "t", status: 429 }, 15_000],
    ["410", { type: "checkFailed", error: "t", status: 410 }, null],
    ["no connection", { type: "checkFailed", error: "t", status: 0 }, null],
  ])("after %s the next check is in %s ms", (_case, event, wait) => {
    expect(nextCheckAfter(event)).toBe(wait);
  });

  it.each<[string, Partial<RegistrationState>, boolean]>([
    ["every field filled", {}, true],
    ["an alpha key of spaces", { alphaKey: "  \t " }, false],
    ["an empty login", { login: "" }, false],
    ["an empty password", { password: "" }, false],
    ["a request running", { busy: true }, false],
  ])("with %s the form can be sent: %s", (_case, change, allowed) => {
    expect(canRegister({ ...typed, ...change })).toBe(allowed);
  });
});
