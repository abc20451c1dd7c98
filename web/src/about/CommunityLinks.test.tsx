import { fireEvent, render, screen } from "@testing-library/react";
import { expect, it, vi } from "vitest";
import { installFakeHost, Refusal, settle } from "../test/fakeHost";
import { CommunityLinks, LINK_FAILED } from "./CommunityLinks";

it("a failed open shows the message, and the next successful press clears it", async () => {
  const host = installFakeHost().respond("open_community", new Refusal("Не удалось открыть браузер"));
  render(<CommunityLinks />);
  fireEvent.click(screen.getByRole("button", { name: "Открыть Discord — Сообщество" }));
  await settle();
  expect(screen.getByRole("alert").textContent).toBe(LINK_FAILED);
  host.respond("open_community", null);
  fireEvent.click(screen.getByRole("button", { name: "Открыть Telegram — Бот и помощь" }));
  await settle();
  expect(screen.queryByRole("alert")).toBeNull();
  expect(host.calls.map((c) => c.args)).toEqual([{ kind: "discord" }, { kind: "telegram" }]);
});

it("outside the launcher the browser opens the link without opener and referrer", () => {
  const open = vi.spyOn(window, "open").mockReturnValue(null);
  render(<CommunityLinks />);
  fireEvent.click(screen.getByRole("button", { name: "Открыть Discord — Сообщество" }));
  expect(open).toHaveBeenCalledWith("https://discord.gg/quelmarin", "_blank", "noopener,noreferrer");
  open.mockRestore();
});
