// Which overlays of the shell are open. The flags are independent: apart from the switches below,
// opening one overlay closes none, and the focus traps give the keyboard to the one opened last.

export type Overlay = "greeting" | "signIn" | "registration" | "appearance" | "settings" | "job";

export type Overlays = Readonly<Record<Overlay, boolean>>;

export const NO_OVERLAYS: Overlays = {
  greeting: false,
  signIn: false,
  registration: false,
  appearance: false,
  settings: false,
  job: false,
};

export type OverlayAction =
  | { type: "open" | "close"; overlay: Overlay }
  /** A session restored at start: the greeting shows. Any sign-in closes both account dialogs. */
  | { type: "signedIn"; restored: boolean }
  | { type: "signedOut" }
  /** The switch between the sign-in and registration dialogs (also after a registration). */
  | { type: "switch"; to: "signIn" | "registration" }
  /** The settings' repair row: signed out it asks for a sign-in, signed in it shows the job. */
  | { type: "repair"; signedIn: boolean };

export function overlaysAfter(state: Overlays, action: OverlayAction): Overlays {
  switch (action.type) {
    case "open":
    case "close":
      return { ...state, [action.overlay]: action.type === "open" };
    case "signedIn":
      return { ...state, signIn: false, registration: false, greeting: state.greeting || action.restored };
    case "signedOut":
      return { ...state, appearance: false };
    case "switch":
      return { ...state, signIn: action.to === "signIn", registration: action.to === "registration" };
    case "repair":
      return action.signedIn ? { ...state, settings: false, job: true } : { ...state, settings: false, signIn: true };
  }
}
