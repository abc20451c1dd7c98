import { fireEvent, render, screen } from "@testing-library/react";
import { useRef, useState, type ReactNode } from "react";
import { describe, expect, it, vi } from "vitest";
import { settle } from "../test/fakeHost";
import { useFocusTrap } from "./useFocusTrap";

function Overlay({
  name,
  open,
  onClose,
  children,
}: {
  name: string;
  open: boolean;
  onClose: () => void;
  children?: ReactNode;
}) {
  const none = useRef<HTMLElement>(null);
  const ref = useFocusTrap<HTMLDivElement>(open, onClose, none);
  return (
    <div ref={ref} data-testid={name}>
      {children ?? (
        <>
          <button>{name} first</button>
          <button>{name} last</button>
        </>
      )}
    </div>
  );
}

function TwoOverlays({ onCloseA, onCloseB }: { onCloseA: () => void; onCloseB: () => void }) {
  const [a, setA] = useState(false);
  const [b, setB] = useState(false);
  return (
    <>
      <button onClick={() => setA(true)}>open drawer</button>
      <button onClick={() => setB(true)}>open survey</button>
      <button onClick={() => setA(false)}>close drawer</button>
      <button onClick={() => setB(false)}>close survey</button>
      <Overlay name="drawer" open={a} onClose={onCloseA} />
      <Overlay name="survey" open={b} onClose={onCloseB} />
    </>
  );
}

const key = (k: string, shiftKey = false) =>
  fireEvent.keyDown(document.activeElement ?? document.body, { key: k, shiftKey });

describe("focus traps", () => {
  it("with two overlays open only the later one answers, and focus returns once both closed", async () => {
    const onCloseA = vi.fn();
    const onCloseB = vi.fn();
    render(<TwoOverlays onCloseA={onCloseA} onCloseB={onCloseB} />);
    const opener = screen.getByText("open drawer");
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByText("drawer first"));
    fireEvent.click(screen.getByText("open survey"));
    expect(document.activeElement).toBe(screen.getByText("survey first"));

    key("Escape");
    expect(onCloseB).toHaveBeenCalledTimes(1);
    expect(onCloseA).not.toHaveBeenCalled();
    key("Tab", true);
    expect(document.activeElement).toBe(screen.getByText("survey last"));

    // Closing the survey gives the keyboard back to the drawer without moving focus.
    screen.getByText("survey last").focus();
    fireEvent.click(screen.getByText("close survey"));
    await settle();
    expect(screen.getByTestId("survey").hasAttribute("inert")).toBe(true);
    const before = document.activeElement;
    key("Escape");
    expect(onCloseA).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(before);

    fireEvent.click(screen.getByText("close drawer"));
    await settle();
    expect(document.activeElement).toBe(opener);
  });

  it("Tab wraps from the last element to the first, Shift+Tab from the first to the last", () => {
    render(<Overlay name="drawer" open onClose={() => {}} />);
    screen.getByText("drawer last").focus();
    key("Tab");
    expect(document.activeElement).toBe(screen.getByText("drawer first"));
    key("Tab", true);
    expect(document.activeElement).toBe(screen.getByText("drawer last"));
  });

  it("a trap without focusable elements keeps focus on its container", () => {
    render(
      <Overlay name="empty" open onClose={() => {}}>
        <p>nothing to focus</p>
      </Overlay>,
    );
    const container = screen.getByTestId("empty");
    expect(document.activeElement).toBe(container);
    key("Tab");
    expect(document.activeElement).toBe(container);
    key("Tab", true);
    expect(document.activeElement).toBe(container);
  });

  it("no trap answers while a native dialog is open", () => {
    const onClose = vi.fn();
    render(
      <>
        <Overlay name="drawer" open onClose={onClose} />
        <dialog open>greeting</dialog>
      </>,
    );
    key("Escape");
    expect(onClose).not.toHaveBeenCalled();
  });

  it("skips an input inside a closed details element but not its summary", () => {
    render(
      <Overlay name="drawer" open onClose={() => {}}>
        <button>first</button>
        <details>
          <summary>more</summary>
          <input aria-label="hidden field" />
        </details>
      </Overlay>,
    );
    screen.getByText("more").focus();
    key("Tab");
    expect(document.activeElement).toBe(screen.getByText("first"));
  });

  it("calls the latest onClose it was given", () => {
    const first = vi.fn();
    const latest = vi.fn();
    const { rerender } = render(<Overlay name="drawer" open onClose={first} />);
    rerender(<Overlay name="drawer" open onClose={latest} />);
    key("Escape");
    expect(first).not.toHaveBeenCalled();
    expect(latest).toHaveBeenCalledTimes(1);
  });
});

describe("the first focus", () => {
  function Named({ open, name }: { open: boolean; name: "field" | "gone" }) {
    const named = useRef<HTMLInputElement>(null);
    const ref = useFocusTrap<HTMLDivElement>(open, () => {}, named);
    return (
      <div ref={ref}>
        <input aria-label="first input" />
        {name === "field" && <input aria-label="named field" ref={named} />}
        <button>close</button>
      </div>
    );
  }

  it.each([
    ["the named element, though an input comes first", "field", "named field"],
    ["the first input when the named element is absent", "gone", "first input"],
  ] as const)("opening focuses %s", (_case, name, focused) => {
    const view = render(<Named open={false} name={name} />);
    view.rerender(<Named open name={name} />);
    expect(document.activeElement).toBe(screen.getByLabelText(focused));
  });
});
