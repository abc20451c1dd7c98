// The registration dialog's steps as one reducer: every change of what the player sees follows
// from one event, so the flow can be read, and tested, as a table.
import { AccountErrorMessages } from "../account/accountError";
import type { Registration, RegistrationStatus } from "../account/accountClient";

export const REGISTRATION_POLL_MS = 3000;
export const REGISTRATION_RATE_LIMITED_MS = 15_000;
export const COPY_FAILED = "Не удалось скопировать. Введите код с экрана вручную.";

export type RegistrationStep = "form" | "pending" | "completed" | "expired";

export interface RegistrationState {
  login: string;
  password: string;
  alphaKey: string;
  busy: boolean;
  error: string;
  registration: Registration | null;
  step: RegistrationStep;
  copied: boolean;
}

export const NEW_REGISTRATION: RegistrationState = {
  login: "",
  password: "",
  alphaKey: "",
  busy: false,
  error: "",
  registration: null,
  step: "form",
  copied: false,
};

export type RegistrationEvent =
  | { type: "typed"; field: "login" | "password" | "alphaKey"; value: string }
  | { type: "opened" }
  | { type: "closed" }
  /** A register or renewal request starts. */
  | { type: "sent" }
  /** A register or renewal request gave a registration to confirm. */
  | { type: "held"; registration: Registration }
  | { type: "refused"; error: string }
  /** The register request ended, whatever its outcome: the secrets are typed again next time. */
  | { type: "registerEnded" }
  | { type: "renewEnded" }
  | { type: "answered"; state: RegistrationStatus["state"] }
  /** A status check failed; `status` is the HTTP status of a backend refusal, else 0. */
  | { type: "checkFailed"; error: string; status: number }
  | { type: "retried" }
  | { type: "copied" }
  | { type: "copyFailed" };

export function registrationAfter(state: RegistrationState, event: RegistrationEvent): RegistrationState {
  switch (event.type) {
    case "typed":
      return { ...state, [event.field]: event.value };
    case "opened":
      return { ...state, error: "" };
    case "closed":
      // The login stays; there is no command to withdraw a registration, the dialog just stops asking.
      return { ...NEW_REGISTRATION, login: state.login };
    case "sent":
      return { ...state, busy: true, error: "", copied: false };
    case "held":
      // A new registration brings a new code, which has not been copied yet.
      return { ...state, registration: event.registration, step: "pending", copied: false };
    case "refused":
      return { ...state, error: event.error };
    case "registerEnded":
      return { ...state, busy: false, password: "", alphaKey: "" };
    case "renewEnded":
      return { ...state, busy: false };
    case "answered":
      if (event.state === "COMPLETED") return { ...state, error: "", registration: null, step: "completed" };
      if (event.state === "EXPIRED") {
        return { ...state, step: "expired", error: AccountErrorMessages.REGISTRATION_EXPIRED };
      }
      return { ...state, error: "" };
    case "checkFailed": {
      // The registration is still held after these, so it can be renewed.
      const gone = event.status === 400 || event.status === 404 || event.status === 410;
      return { ...state, error: event.error, step: gone ? "expired" : state.step };
    }
    case "retried":
      return { ...state, error: "" };
    case "copied":
      return { ...state, copied: true };
    case "copyFailed":
      return { ...state, error: COPY_FAILED };
  }
}

/** The wait before the next status check after `event`, or null when checks stop. */
export function nextCheckAfter(event: RegistrationEvent): number | null {
  if (event.type === "answered") return event.state === "PENDING" ? REGISTRATION_POLL_MS : null;
  if (event.type === "checkFailed") return event.status === 429 ? REGISTRATION_RATE_LIMITED_MS : null;
  return null;
}

/** The form may be sent once every field holds something; an alpha key of spaces holds nothing. */
export function canRegister(state: RegistrationState): boolean {
  return !state.busy && state.login !== "" && state.password !== "" && state.alphaKey.trim() !== "";
}
