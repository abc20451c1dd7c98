import { useLayoutEffect, useRef, type RefObject } from "react";

// Containers of the open modal overlays, in the order they opened. Shared by the whole page so
// that only the overlay opened last answers the keyboard.
const activeTraps: HTMLElement[] = [];

const FOCUSABLE = [
  "button:not(:disabled)",
  "a[href]",
  "input:not(:disabled)",
  "select:not(:disabled)",
  "textarea:not(:disabled)",
  "summary",
  '[tabindex]:not([tabindex="-1"])',
].join(",");

function isShown(element: HTMLElement): boolean {
  const style = window.getComputedStyle(element);
  return style.display !== "none" && style.visibility !== "hidden";
}

export function focusableElements(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(FOCUSABLE)).filter((element) => {
    if (element.closest("[inert]")) return false;
    // A summary stays reachable although its own details element is closed.
    const closedDetails = element.parentElement?.closest("details:not([open])");
    if (closedDetails && !(element.tagName === "SUMMARY" && element.parentElement === closedDetails)) {
      return false;
    }
    return isShown(element);
  });
}

/**
 * The element a trap focuses on opening: the one its overlay names, while that one can take the
 * focus; else the first enabled input, the first focusable element, or the container itself.
 * React's `autoFocus` leaves no attribute in the document, so overlays name their first focus.
 */
function focusFirst(container: HTMLElement, named: HTMLElement | null): void {
  const usable = named !== null && container.contains(named) && focusableElements(container).includes(named);
  const preferred = usable ? named : container.querySelector<HTMLElement>("input:not(:disabled)");
  const target = preferred ?? focusableElements(container)[0] ?? container;
  target.focus();
}

function inCharge(container: HTMLElement): boolean {
  // Native dialogs handle the keyboard themselves and stand above every trap.
  return activeTraps[activeTraps.length - 1] === container && !document.querySelector("dialog[open]");
}

/**
 * Keeps the keyboard inside an overlay while `open`: focus moves in on opening (to `firstFocus`
 * when that element can take it), Tab wraps, Escape
 * calls the latest `onClose`, and focus returns to the opener once the last trap has closed.
 */
export function useFocusTrap<T extends HTMLElement>(
  open: boolean,
  onClose: () => void,
  firstFocus: RefObject<HTMLElement | null>,
): RefObject<T | null> {
  const ref = useRef<T | null>(null);
  const onCloseRef = useRef(onClose);
  const returnTarget = useRef<HTMLElement | null>(null);
  onCloseRef.current = onClose;

  useLayoutEffect(() => {
    const container = ref.current;
    if (!container) return;
    if (!open) {
      container.setAttribute("inert", "");
      return;
    }
    container.removeAttribute("inert");
    const focused = document.activeElement;
    if (focused instanceof HTMLElement && focused !== document.body && !container.contains(focused)) {
      returnTarget.current = focused;
    }
    activeTraps.push(container);
    container.tabIndex = -1;
    focusFirst(container, firstFocus.current);

    const onKey = (event: KeyboardEvent) => {
      if (!inCharge(container)) return;
      if (event.key === "Escape") {
        event.preventDefault();
        event.stopPropagation();
        onCloseRef.current();
        return;
      }
      if (event.key !== "Tab") return;
      const items = focusableElements(container);
      if (items.length === 0) {
        event.preventDefault();
        container.focus();
        return;
      }
      const active = document.activeElement;
      // Focus left behind on a closed overlay (now inert) or on the body: the browser would move
      // it out of the page, where no focus event could bring it back.
      if (!active || !container.contains(active)) {
        event.preventDefault();
        (event.shiftKey ? items[items.length - 1] : items[0]).focus();
        return;
      }
      if (event.shiftKey && (active === items[0] || active === container)) {
        event.preventDefault();
        items[items.length - 1].focus();
      } else if (!event.shiftKey && active === items[items.length - 1]) {
        event.preventDefault();
        items[0].focus();
      }
    };
    const onFocusIn = (event: FocusEvent) => {
      if (!inCharge(container)) return;
      if (event.target instanceof Node && container.contains(event.target)) return;
      focusFirst(container, firstFocus.current);
    };
    document.addEventListener("keydown", onKey, true);
    document.addEventListener("focusin", onFocusIn, true);

    return () => {
      const index = activeTraps.indexOf(container);
      if (index >= 0) activeTraps.splice(index, 1);
      document.removeEventListener("keydown", onKey, true);
      document.removeEventListener("focusin", onFocusIn, true);
      container.setAttribute("inert", "");
      const target = returnTarget.current;
      queueMicrotask(() => {
        if (activeTraps.length > 0 || !target || !target.isConnected || target.closest("[inert]")) return;
        target.focus();
      });
    };
  }, [open, firstFocus]);

  return ref;
}
