import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { installFakeHost, Refusal } from "../test/fakeHost";
import { ServerCard } from "./ServerCard";
import { loadServerStatus, unknownStatus, type ServerStatus } from "./serverStatus";

const status = (fields: Partial<ServerStatus>): ServerStatus => ({
  state: "online",
  label: "Онлайн",
  playersOnline: 3,
  playersMax: 100,
  ping: 42,
  message: "",
  ...fields,
});
const bar = () => document.querySelector<HTMLElement>(".capacity > span");

describe("the server card", () => {
  it.each([
    ["ping 0", status({ ping: 0 }), "0 мс", "3", "3%"],
    ["ping null", status({ ping: null }), "—", "3", "3%"],
    ["nobody on of 100", status({ playersOnline: 0 }), "42 мс", "0", "0%"],
    ["more than the maximum", status({ playersOnline: 150 }), "42 мс", "150", "100%"],
    ["a maximum of 0", status({ playersOnline: 0, playersMax: 0 }), "42 мс", "0", null],
  ])("%s", (_case, value, ping, online, width) => {
    render(<ServerCard status={value} />);
    expect(document.querySelector(".ping")?.textContent).toBe(ping);
    expect(document.querySelector(".server-card__players b")?.textContent).toBe(online);
    expect(bar()?.style.width ?? null).toBe(width);
  });

  it("unknown counts read no data and draw no bar; the first status checks the server", () => {
    render(<ServerCard status={unknownStatus("Проверяем сервер…")} />);
    expect(screen.getByText("Проверяем сервер…")).toBeTruthy();
    expect(screen.getByText("Игроки: нет данных")).toBeTruthy();
    expect(document.querySelector(".status-light--unknown")).toBeTruthy();
    expect(bar()).toBeNull();
  });

  it("a failing status command gives the unknown status", async () => {
    installFakeHost().respond("server_status", new Refusal("Status API down"));
    expect(await loadServerStatus()).toEqual(unknownStatus());
  });
});
