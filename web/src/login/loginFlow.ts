// The sign-in dialog's steps as one reducer: the form, the device approval and the password
// reset, each change of what the player sees following from one event.
import type { DeviceChallenge } from "../session/deviceClient";

export const APPROVAL_POLL_MS = 3000;
export const APPROVAL_EXPIRED = "Запрос устройства истёк. Выполните вход заново.";

export interface LoginState {
  username: string;
  password: string;
  remember: boolean;
  busy: boolean;
  error: string;
  resetMode: boolean;
  resetDone: boolean;
  /** The running device approval, which replaces the form while set. */
  challenge: DeviceChallenge | null;
}

export function newLogin(rememberedUsername: string): LoginState {
  return {
    username: rememberedUsername,
    password: "",
    remember: true,
    busy: false,
    error: "",
    resetMode: false,
    resetDone: false,
    challenge: null,
  };
}

export type LoginEvent =
  | { type: "typed"; field: "username" | "password"; value: string }
  | { type: "rememberToggled" }
  | { type: "opened" }
  | { type: "closed" }
  /** A login given from outside (a registration just confirmed); an empty one changes nothing. */
  | { type: "named"; username: string }
  | { type: "sent" }
  | { type: "challenged"; challenge: DeviceChallenge }
  | { type: "refused"; error: string }
  /** The sign-in request ended, whatever its outcome. */
  | { type: "sendEnded" }
  | { type: "expired" }
  | { type: "approved" }
  | { type: "pollFailed"; error: string }
  /** "Отменить / войти заново": back to the form; the approval is cancelled in the core. */
  | { type: "approvalDropped" }
  | { type: "resetStarted" }
  | { type: "resetLeft" }
  | { type: "resetCompleted"; username: string };

export function loginAfter(state: LoginState, event: LoginEvent): LoginState {
  switch (event.type) {
    case "typed":
      return { ...state, [event.field]: event.value };
    case "rememberToggled":
      return { ...state, remember: !state.remember };
    case "opened":
      return { ...state, error: "" };
    case "closed":
      return { ...state, password: "", busy: false, challenge: null, resetMode: false, resetDone: false };
    case "named":
      return event.username === "" ? state : { ...state, username: event.username };
    case "sent":
      return { ...state, busy: true, error: "" };
    case "challenged":
      return { ...state, challenge: event.challenge };
    case "refused":
    case "pollFailed":
      return { ...state, error: event.error };
    case "sendEnded":
      return { ...state, password: "", busy: false };
    case "expired":
      return { ...state, error: APPROVAL_EXPIRED };
    case "approved":
      return { ...state, challenge: null };
    case "approvalDropped":
      return { ...state, challenge: null, error: "" };
    case "resetStarted":
      return { ...state, password: "", error: "", resetDone: false, resetMode: true };
    case "resetLeft":
      return { ...state, resetMode: false };
    case "resetCompleted":
      return { ...state, username: event.username, resetMode: false, resetDone: true };
  }
}

/** The form may be sent once both fields hold something and no sign-in is running. */
export function canSignIn(state: LoginState): boolean {
  return !state.busy && state.username !== "" && state.password !== "";
}
