import { AccountError } from "../account/accountError";
import { deepLinkStart, isDateString, isUuid, TOKEN_43 } from "../account/checks";
import { call, type DeviceOperation } from "../commands";
import { errorText, hasHost } from "../host";

export interface Account {
  status: "AUTHENTICATED";
  platformUserId: string;
  username: string;
}

export interface DeviceChallenge {
  telegramDeepLink: string;
  expiresAt: string;
}

type Operation = DeviceOperation;

// Unlike account requests, a device reply's HTTP status alone never picks a code.
const DEVICE_CODES = [
  "INVALID_LOGIN",
  "INVALID_DEVICE",
  "DEVICE_EXPIRED",
  "DEVICE_LIMIT",
  "RATE_LIMITED",
  "VERIFICATION_NOT_CONFIGURED",
];

// The core's refusals when the system's password storage cannot be read or written (no Secret
// Service, a locked keyring whose unlock dialog was dismissed).
const STORAGE_REFUSALS = ["Secure credential storage unavailable", "Secure credential storage failed"];

export async function deviceRequest(operation: Operation, username?: string, password?: string): Promise<unknown> {
  if (!hasHost()) throw new AccountError("NATIVE_REQUIRED");
  const args = operation === "begin" ? { operation, username, password } : { operation };
  let reply: unknown;
  try {
    reply = await call("device_request", args);
  } catch (error) {
    // The device secret lives only in the system's password storage; without it nothing was
    // sent, and "no connection" would send the player looking in the wrong place.
    if (STORAGE_REFUSALS.includes(errorText(error))) {
      throw new AccountError("CREDENTIAL_STORAGE_UNAVAILABLE");
    }
    throw new AccountError("NETWORK_ERROR");
  }
  const fields = (reply !== null && typeof reply === "object" ? reply : {}) as Record<string, unknown>;
  const status = typeof fields.status === "number" ? fields.status : 0;
  if (status < 200 || status > 299) {
    const code = (fields.body as Record<string, unknown> | null | undefined)?.code;
    throw new AccountError(typeof code === "string" && DEVICE_CODES.includes(code) ? code : "BACKEND_ERROR", status);
  }
  return fields.body ?? null;
}

export function validateAccount(value: unknown): Account {
  const account = (value !== null && typeof value === "object" ? value : {}) as Record<string, unknown>;
  if (
    account.status !== "AUTHENTICATED" ||
    !isUuid(account.platformUserId) ||
    typeof account.username !== "string" ||
    !/^[a-z][a-z0-9_]{2,31}$/.test(account.username)
  ) {
    throw new AccountError("INVALID_RESPONSE");
  }
  return value as Account;
}

export const DeviceClient = {
  async begin(login: string, password: string): Promise<DeviceChallenge> {
    const reply = await deviceRequest("begin", login.trim(), password);
    const body = (reply !== null && typeof reply === "object" ? reply : {}) as Record<string, unknown>;
    const start = deepLinkStart(body.telegramDeepLink);
    if (start === null || !start.startsWith("d_") || !TOKEN_43.test(start.slice(2)) || !isDateString(body.expiresAt)) {
      throw new AccountError("INVALID_RESPONSE");
    }
    return { telegramDeepLink: body.telegramDeepLink as string, expiresAt: body.expiresAt as string };
  },
  async poll(): Promise<Account | null> {
    const reply = await deviceRequest("poll");
    const state = (reply as Record<string, unknown> | null)?.state;
    if (state === "PENDING") return null;
    if (state === "REVOKED") throw new AccountError("INVALID_DEVICE");
    return validateAccount(reply);
  },
  async restore(): Promise<Account | null> {
    const reply = await deviceRequest("restore");
    return reply === null ? null : validateAccount(reply);
  },
  async logout(): Promise<void> {
    await deviceRequest("logout");
  },
  async cancel(): Promise<void> {
    await deviceRequest("cancel");
  },
};
