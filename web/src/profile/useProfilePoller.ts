import { useCallback, useEffect, useState } from "react";
import { errorText } from "../host";
import { loadLauncherProfile, PROFILE_UNAUTHORIZED, type LauncherProfile } from "./launcherProfile";

export const PROFILE_POLL_MS = 60_000;

export type ProfileError = "denied" | "offline" | null;

export interface ProfileState {
  owner: string;
  busy: boolean;
  result: LauncherProfile | null;
  error: ProfileError;
}

const NONE: ProfileState = { owner: "", busy: false, result: null, error: null };

/**
 * Polls the profile of `platformUserId` every 60 s. An "offline" failure keeps the last good
 * profile; "denied" drops it and stops until `retry`. What it gives always belongs to the current
 * id: a reply for an earlier account is never shown under a new one.
 */
export function useProfilePoller(platformUserId: string): ProfileState & { retry: () => void } {
  const [state, setState] = useState<ProfileState>(NONE);
  const [retries, setRetries] = useState(0);

  useEffect(() => {
    if (platformUserId === "") {
      setState(NONE);
      return;
    }
    let current = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const load = async () => {
      setState((s) =>
        s.owner === platformUserId ? { ...s, busy: true } : { owner: platformUserId, busy: true, result: null, error: null },
      );
      try {
        const result = await loadLauncherProfile(platformUserId);
        if (!current) return;
        setState({ owner: platformUserId, busy: false, result, error: null });
      } catch (failure) {
        if (!current) return;
        const denied = errorText(failure) === PROFILE_UNAUTHORIZED;
        setState((s) => ({
          owner: platformUserId,
          busy: false,
          result: !denied && s.owner === platformUserId ? s.result : null,
          error: denied ? "denied" : "offline",
        }));
        if (denied) return;
      }
      timer = setTimeout(() => void load(), PROFILE_POLL_MS);
    };
    void load();
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, [platformUserId, retries]);

  const retry = useCallback(() => setRetries((n) => n + 1), []);
  const shown: ProfileState =
    state.owner === platformUserId ? state : { owner: platformUserId, busy: platformUserId !== "", result: null, error: null };
  return { ...shown, retry };
}
