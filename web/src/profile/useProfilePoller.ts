import { useEffect, useState } from "react";
import { usePolling } from "../polling/usePolling";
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

  useEffect(() => {
    if (platformUserId === "") setState(NONE);
  }, [platformUserId]);

  const retry = usePolling(
    async (signal) => {
      setState((s) =>
        s.owner === platformUserId
          ? { ...s, busy: true }
          : { owner: platformUserId, busy: true, result: null, error: null },
      );
      try {
        const result = await loadLauncherProfile(platformUserId);
        if (signal.aborted) return null;
        setState({ owner: platformUserId, busy: false, result, error: null });
      } catch (failure) {
        if (signal.aborted) return null;
        const denied = errorText(failure) === PROFILE_UNAUTHORIZED;
        setState((s) => ({
          owner: platformUserId,
          busy: false,
          result: !denied && s.owner === platformUserId ? s.result : null,
          error: denied ? "denied" : "offline",
        }));
        // A device that lost its trust is not asked again until the retry or another account.
        if (denied) return null;
      }
      return PROFILE_POLL_MS;
    },
    { enabled: platformUserId !== "", restartKey: platformUserId },
  );

  const shown: ProfileState =
    state.owner === platformUserId
      ? state
      : { owner: platformUserId, busy: platformUserId !== "", result: null, error: null };
  return { ...shown, retry };
}
