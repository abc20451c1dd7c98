import { X } from "lucide-react";
import type { ReactNode, RefObject } from "react";
import { useFocusTrap } from "../focus/useFocusTrap";
import { Button } from "./Button";

export interface ModalLayerProps {
  open: boolean;
  onClose: () => void;
  /** The accessible name of the backdrop, which closes the dialog too. */
  backdropLabel: string;
  label: string;
  /** The dialog's own class, beside the shared `modal`. */
  className: string;
  /** The element that takes the focus when the dialog opens. */
  firstFocus: RefObject<HTMLElement | null>;
  children: ReactNode;
}

/**
 * The layer of a modal dialog over the whole window (sign-in, registration, appearance): a backdrop
 * over the window and the dialog with its close button, inert and hidden from assistive technology
 * while closed.
 */
export function ModalLayer({ open, onClose, backdropLabel, label, className, firstFocus, children }: ModalLayerProps) {
  const trap = useFocusTrap<HTMLElement>(open, onClose, firstFocus);
  return (
    <div className={open ? "modal-layer is-open" : "modal-layer"} aria-hidden={open ? undefined : true}>
      <Button
        type="button"
        className="modal-backdrop"
        aria-label={backdropLabel}
        tabIndex={open ? undefined : -1}
        onClick={onClose}
      />
      <section ref={trap} className={`modal ${className}`} role="dialog" aria-modal="true" aria-label={label}>
        <Button type="button" className="modal-close" aria-label="Закрыть" onClick={onClose}>
          <X aria-hidden="true" />
        </Button>
        {children}
      </section>
    </div>
  );
}
