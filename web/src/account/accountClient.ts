import { call } from "../commands";
import { hasHost } from "../host";
import { AccountError, isAccountErrorCode, throwIfCancelled } from "./accountError";
import { deepLinkStart, isDateString, isTelegramDeepLink, isUuid, TOKEN_43 } from "./checks";

export type AccountRequest =
  | { operation: "register"; body: { username: string; password: string; alphaKey: string } }
  | { operation: "status" | "restart"; registrationId: string; pollingToken: string }
  | { operation: "resetstart"; reset: { username: string } }
  | { operation: "resetcomplete"; reset: { launcherToken: string; code: string; password: string } };

export interface BackendReply {
  status: number;
  body: unknown;
}

export type AccountTransport = (request: AccountRequest, signal?: AbortSignal) => Promise<BackendReply>;

export interface Registration {
  registrationId: string;
  pollingToken: string;
  telegramDeepLink: string;
  expiresAt: string;
  verificationCode: string;
}

export interface RegistrationStatus {
  state: "PENDING" | "COMPLETED" | "EXPIRED";
  expiresAt: string;
  platformUserId?: string;
}

export interface PasswordResetTicket {
  launcherToken: string;
  telegramDeepLink: string;
  expiresAt: string;
}

const HTTP_CODES: Record<number, string> = {
  400: "INVALID_VERIFICATION",
  401: "INVALID_LOGIN",
  404: "REGISTRATION_NOT_FOUND",
  409: "USERNAME_UNAVAILABLE",
  410: "REGISTRATION_EXPIRED",
  429: "RATE_LIMITED",
  503: "VERIFICATION_NOT_CONFIGURED",
};

const LOGIN = /^[A-Za-z][A-Za-z0-9_]{2,31}$/;
const REGISTER_TOKEN = /^[A-Za-z0-9_-]{32,64}$/;
const VERIFICATION_CODE = /^[2-9A-HJ-NP-Z]{5}-[2-9A-HJ-NP-Z]{5}$/;
const RESET_CODE = /^[0-9A-F]{5}-?[0-9A-F]{5}$/;

export function isPasswordAcceptable(password: string): boolean {
  return [...password].length >= 12 && new TextEncoder().encode(password).length <= 72;
}

function object(value: unknown): Record<string, unknown> {
  return value !== null && typeof value === "object" ? (value as Record<string, unknown>) : {};
}

function check(ok: boolean): void {
  if (!ok) throw new AccountError("INVALID_RESPONSE");
}

/** Carries an account request to the core; outside the launcher nothing is configured to reach. */
export function makeAccountTransport(): AccountTransport {
  return async (request, signal) => {
    if (!hasHost()) throw new AccountError("NOT_CONFIGURED");
    throwIfCancelled(signal);
    let reply: unknown;
    try {
      reply = await call("account_request", { request });
    } catch {
      // The core's own text is never shown.
      throwIfCancelled(signal);
      throw new AccountError("NETWORK_ERROR");
    }
    throwIfCancelled(signal);
    const fields = object(reply);
    return { status: typeof fields.status === "number" ? fields.status : 0, body: fields.body };
  };
}

function isRegistration(body: Record<string, unknown>, token: RegExp): boolean {
  return (
    isUuid(body.registrationId) &&
    typeof body.pollingToken === "string" &&
    token.test(body.pollingToken) &&
    isTelegramDeepLink(body.telegramDeepLink) &&
    isDateString(body.expiresAt) &&
    typeof body.verificationCode === "string" &&
    VERIFICATION_CODE.test(body.verificationCode)
  );
}

export class AccountClient {
  constructor(private readonly transport: AccountTransport) {}

  async request(request: AccountRequest, signal?: AbortSignal): Promise<unknown> {
    const reply = await this.transport(request, signal);
    const body = reply.body !== null && typeof reply.body === "object" ? reply.body : {};
    if (reply.status < 200 || reply.status > 299) {
      const code = (body as Record<string, unknown>).code;
      throw new AccountError(
        isAccountErrorCode(code) ? code : (HTTP_CODES[reply.status] ?? "BACKEND_ERROR"),
        reply.status,
      );
    }
    return body;
  }

  async register(login: string, password: string, alphaKey: string, signal?: AbortSignal): Promise<Registration> {
    const username = login.trim();
    const key = alphaKey.trim();
    if (!LOGIN.test(username)) throw new AccountError("INVALID_USERNAME");
    if (!isPasswordAcceptable(password)) throw new AccountError("INVALID_PASSWORD");
    if (!TOKEN_43.test(key)) throw new AccountError("INVALID_ALPHA_KEY");
    const body = object(
      await this.request({ operation: "register", body: { username, password, alphaKey: key } }, signal),
    );
    check(isRegistration(body, REGISTER_TOKEN));
    return body as unknown as Registration;
  }

  async status(registration: Registration, signal?: AbortSignal): Promise<RegistrationStatus> {
    const { registrationId, pollingToken } = registration;
    const body = object(await this.request({ operation: "status", registrationId, pollingToken }, signal));
    check(
      (body.state === "PENDING" || body.state === "COMPLETED" || body.state === "EXPIRED") &&
        isDateString(body.expiresAt) &&
        (body.state !== "COMPLETED" || isUuid(body.platformUserId)),
    );
    return body as unknown as RegistrationStatus;
  }

  async restart(registration: Registration, signal?: AbortSignal): Promise<Registration> {
    const { registrationId, pollingToken } = registration;
    const body = object(await this.request({ operation: "restart", registrationId, pollingToken }, signal));
    check(body.registrationId === registrationId && isRegistration(body, TOKEN_43));
    return body as unknown as Registration;
  }

  async startPasswordReset(login: string, signal?: AbortSignal): Promise<PasswordResetTicket> {
    const username = login.trim();
    if (!LOGIN.test(username)) throw new AccountError("INVALID_USERNAME");
    const body = object(await this.request({ operation: "resetstart", reset: { username } }, signal));
    const start = deepLinkStart(body.telegramDeepLink);
    check(
      typeof body.launcherToken === "string" &&
        TOKEN_43.test(body.launcherToken) &&
        start !== null &&
        start.startsWith("pw_") &&
        TOKEN_43.test(start.slice(3)) &&
        isDateString(body.expiresAt),
    );
    return body as unknown as PasswordResetTicket;
  }

  async completePasswordReset(
    ticket: PasswordResetTicket,
    code: string,
    password: string,
    signal?: AbortSignal,
  ): Promise<void> {
    if (!isPasswordAcceptable(password)) throw new AccountError("INVALID_PASSWORD");
    const normalised = code.trim().toUpperCase();
    if (Date.now() >= Date.parse(ticket.expiresAt) || !RESET_CODE.test(normalised)) {
      throw new AccountError("INVALID_PASSWORD_RESET");
    }
    const body = object(
      await this.request(
        { operation: "resetcomplete", reset: { launcherToken: ticket.launcherToken, code: normalised, password } },
        signal,
      ),
    );
    check(body.status === "PASSWORD_RESET");
  }
}

/** The page's one client. */
export const accountClient = new AccountClient(makeAccountTransport());

/** The backend address for a page outside the launcher: none is configured. */
export function browserBaseUrl(): string {
  throw new AccountError("NOT_CONFIGURED");
}

/** Opens a messenger deep link: through the core inside the launcher, in a new tab outside it. */
export async function openTelegramLink(link: string): Promise<void> {
  if (!isTelegramDeepLink(link)) throw new AccountError("INVALID_RESPONSE");
  if (hasHost()) {
    await call("open_telegram", { link });
    return;
  }
  window.open(link, "_blank", "noopener,noreferrer");
}
