import { Check } from "lucide-react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { ModalLayer } from "../controls/ModalLayer";
import { PROFILE_LOOK_PREFIX, writeKey } from "../storage";
import { APPEARANCE_EVENT } from "./appearance";
import { COVER_COLOURS, readProfileLook, type ProfileLook } from "./profileLook";
import { Button } from "../controls/Button";

export const LOOK_SAVE_FAILED = "Не удалось сохранить цвет обложки на этом устройстве.";
const COLOUR_NAMES: Record<(typeof COVER_COLOURS)[number], string> = {
  "#b58b60": "Медь",
  "#719b87": "Шалфей",
  "#708eb5": "Сталь",
  "#a783af": "Сирень",
};

export interface AppearanceModalProps {
  open: boolean;
  account: string;
  onClose: () => void;
}

/** The cover colour of this account on this computer. */
export function AppearanceModal({ open, account, onClose }: AppearanceModalProps) {
  const [look, setLook] = useState<ProfileLook>(() => readProfileLook(account));
  const [error, setError] = useState("");
  const colourField = useRef<HTMLSelectElement>(null);

  useEffect(() => {
    if (!open) return;
    setLook(readProfileLook(account));
    setError("");
  }, [open, account]);

  const save = (event: FormEvent) => {
    event.preventDefault();
    const stored = { colour: look.colour, bio: look.bio, interests: look.interests, minimal: look.minimal };
    if (!writeKey(PROFILE_LOOK_PREFIX + account, JSON.stringify(stored))) {
      setError(LOOK_SAVE_FAILED);
      return;
    }
    window.dispatchEvent(new Event(APPEARANCE_EVENT));
    onClose();
  };

  return (
    <ModalLayer
      open={open}
      onClose={onClose}
      backdropLabel="Закрыть оформление"
      label="Оформление лаунчера"
      className="appearance-modal"
      firstFocus={colourField}
    >
      <h2 className="modal-title">Оформление лаунчера</h2>
      <p className="modal-text">Цвет обложки сохраняется на этом устройстве.</p>
      <form className="modal-form" onSubmit={save}>
        <div className="profile-studio-fields">
          <label className="modal-field profile-studio-field">
            <span>Цвет обложки</span>
            <select
              className="profile-studio-select"
              ref={colourField}
              value={look.colour}
              onChange={(e) => setLook({ ...look, colour: e.target.value })}
            >
              {COVER_COLOURS.map((colour) => (
                <option key={colour} className="profile-studio-option" value={colour}>
                  {COLOUR_NAMES[colour]}
                </option>
              ))}
            </select>
          </label>
        </div>
        {error !== "" && (
          <p className="login-error is-visible" role="alert">
            {error}
          </p>
        )}
        <Button type="submit" className="login-submit" disabled={account === ""}>
          <Check className="login-submit__icon" aria-hidden="true" />
          Сохранить изменения
        </Button>
      </form>
    </ModalLayer>
  );
}
