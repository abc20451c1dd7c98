import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { fakeClockPerTest } from "../test/clock";
import { HOLD, installFakeHost, Refusal, settle } from "../test/fakeHost";
import { SURVEY_SEND_FAILED, TelemetrySurvey } from "./TelemetrySurvey";

const { advance, setHidden } = fakeClockPerTest();
const due = { available: true };

async function mount(enabled = true) {
  const view = render(<TelemetrySurvey enabled={enabled} />);
  await settle();
  return view;
}
const dialog = () => screen.queryByRole("dialog", { name: "Как прошла игра?" });
const feedback = (host: ReturnType<typeof installFakeHost>) =>
  host.calls.filter((c) => c.name === "telemetry_feedback").map((c) => c.args);

describe("asking", () => {
  it("asks at once and every 15 s, but not while the window is hidden", async () => {
    const host = installFakeHost().respond("telemetry_survey", { available: false });
    await mount();
    expect(host.count("telemetry_survey")).toBe(1);
    setHidden(true);
    await advance(45_000);
    expect(host.count("telemetry_survey")).toBe(1);
    setHidden(false);
    await advance(15_000);
    expect(host.count("telemetry_survey")).toBe(2);
  });

  it("outside the launcher never asks", async () => {
    await mount();
    await advance(60_000);
    expect(dialog()).toBeNull();
  });

  it("a skip sends SKIP twice and asks nothing more in this page life", async () => {
    const host = installFakeHost().respond("telemetry_survey", due).respond("telemetry_feedback", null);
    await mount();
    fireEvent.keyDown(document, { key: "Escape" });
    await settle();
    expect(dialog()).toBeNull();
    expect(feedback(host)).toEqual([{ reason: "SKIP", interest: "SKIP" }]);
    await advance(60_000);
    expect(host.count("telemetry_survey")).toBe(1);
  });

  it("a game start hides it without a skip, and it may come back", async () => {
    const host = installFakeHost().respond("telemetry_survey", due);
    const view = await mount();
    expect(dialog()).toBeTruthy();
    view.rerender(<TelemetrySurvey enabled={false} />);
    expect(dialog()).toBeNull();
    expect(feedback(host)).toEqual([]);
    view.rerender(<TelemetrySurvey enabled />);
    await settle();
    expect(dialog()).toBeTruthy();
  });
});

describe("answering", () => {
  it("sends only when something is chosen; an unanswered question goes as SKIP", async () => {
    const host = installFakeHost().respond("telemetry_survey", due).respond("telemetry_feedback", null);
    await mount();
    const send = screen.getByRole("button", { name: "Отправить" }) as HTMLButtonElement;
    expect(send.disabled).toBe(true);
    fireEvent.click(screen.getByRole("button", { name: "Железные дороги" }));
    fireEvent.click(send);
    await settle();
    expect(feedback(host)).toEqual([{ reason: "SKIP", interest: "RAIL" }]);
    expect(dialog()).toBeNull();
    await advance(15_000);
    expect(host.count("telemetry_survey")).toBe(2);
  });

  it("a failed send keeps the dialog and its answers", async () => {
    installFakeHost().respond("telemetry_survey", due).respond("telemetry_feedback", new Refusal("x"));
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "Лаги или ошибки" }));
    fireEvent.click(screen.getByRole("button", { name: "Отправить" }));
    await settle();
    expect(screen.getByRole("status").textContent).toBe(SURVEY_SEND_FAILED);
    expect(screen.getByRole("button", { name: "Лаги или ошибки" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("a skip while an answer is being sent sends no skip of its own", async () => {
    const host = installFakeHost().respond("telemetry_survey", due).respond("telemetry_feedback", HOLD);
    await mount();
    fireEvent.click(screen.getByRole("button", { name: "Всё хорошо" }));
    fireEvent.click(screen.getByRole("button", { name: "Отправить" }));
    fireEvent.click(screen.getByRole("button", { name: "Пропустить" }));
    await settle();
    expect(feedback(host)).toEqual([{ reason: "GOOD", interest: "SKIP" }]);
  });
});

describe("a skip", () => {
  it("drops an ask that was in flight when the player skipped", async () => {
    const host = installFakeHost().respond("telemetry_survey", due).respond("telemetry_feedback", null);
    await mount();
    host.respond("telemetry_survey", HOLD);
    await advance(15_000);
    expect(host.pending("telemetry_survey")).toHaveLength(1);
    fireEvent.click(screen.getByRole("button", { name: "Пропустить" }));
    await host.release("telemetry_survey", due);
    expect(dialog()).toBeNull();
  });

  it("the close button takes the focus when the dialog opens", async () => {
    installFakeHost().respond("telemetry_survey", due);
    await mount();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Пропустить опрос" }));
  });
});
