import { fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { fakeClockPerTest } from "../test/clock";
import { HOLD, installFakeHost, Refusal, settle } from "../test/fakeHost";
import { AccountChanges, CHANGE_FAILED, ProfileChangeMessages } from "./AccountChanges";
import {
  checkLauncherProfile,
  INVALID_AVATAR,
  INVALID_PROFILE,
  playtimeLabel,
  PROFILE_UNAUTHORIZED,
  type PlayerProfile,
} from "./launcherProfile";
import { PlayerCabinet } from "./PlayerCabinet";
import { useProfilePoller } from "./useProfilePoller";
import { playerSummary } from "../shell/playerSummary";

const { advance } = fakeClockPerTest();
const OWNER = "0b6f2c3e-8d4a-4f1e-9a7b-2c5d6e7f8a9b";
const OTHER = "1c7a3d4f-9e5b-4a2f-8b8c-3d6e7f8a9b0c";
const PROFILE: PlayerProfile = {
  platformUserId: OWNER,
  username: "Steve",
  registeredAt: "2026-03-01T10:00:00Z",
  minecraftUuid: "f37729a8-1263-3b0d-bcc6-2c331adfdd12",
  city: "Кварцград",
  role: "ENGINEER",
  cityState: "CURRENT",
  playTicks: 73_200,
  onlineState: "ONLINE",
};
const reply = (profile: object, skinData: unknown = null) => ({ profile, skinData });

function failure(run: () => unknown): string {
  try {
    run();
  } catch (error) {
    return (error as Error).message;
  }
  return "accepted";
}

describe("the profile's checks", () => {
  const city = { name: "Кварцград", role: "OWNER", level: 3, residents: 12, plots: 40, blocks: 900 };
  const without = (key: keyof PlayerProfile) => {
    const copy: Record<string, unknown> = { ...PROFILE };
    delete copy[key];
    return copy;
  };
  it.each([
    ["a complete profile", reply(PROFILE), "accepted"],
    ["minecraftUuid null", reply({ ...PROFILE, minecraftUuid: null }), "accepted"],
    ["minecraftUuid missing", reply(without("minecraftUuid")), INVALID_PROFILE],
    ["playTicks missing", reply(without("playTicks")), INVALID_PROFILE],
    ["no about, cities or times", reply(without("onlineState")), "accepted"],
    ["a city of white space", reply({ ...PROFILE, cities: [{ ...city, name: "   " }] }), INVALID_PROFILE],
    ["colorRgb 16777216", reply({ ...PROFILE, cities: [{ ...city, colorRgb: 16777216 }] }), INVALID_PROFILE],
    ["colorRgb 16777215", reply({ ...PROFILE, cities: [{ ...city, colorRgb: 16777215 }] }), "accepted"],
    ["a negative level", reply({ ...PROFILE, cities: [{ ...city, level: -1 }] }), INVALID_PROFILE],
    ["a control character in the city", reply({ ...PROFILE, city: "A\u0007" }), INVALID_PROFILE],
    ["another account's profile", reply({ ...PROFILE, platformUserId: OTHER }), PROFILE_UNAUTHORIZED],
    ["an owner that is no UUID", reply({ ...PROFILE, platformUserId: "me" }), PROFILE_UNAUTHORIZED],
    ["a skin of 175,001 characters", reply(PROFILE, "data:image/png;base64," + "A".repeat(174_979)), INVALID_AVATAR],
    ["a skin of 175,000 characters", reply(PROFILE, "data:image/png;base64," + "A".repeat(174_978)), "accepted"],
    ["a JPEG skin", reply(PROFILE, "data:image/jpeg;base64,AAAA"), INVALID_AVATAR],
  ])("%s: %s", (_case, value, expected) => {
    expect(failure(() => checkLauncherProfile(value, OWNER))).toBe(expected);
  });

  it.each([
    [70_800, "59 мин"],
    [73_200, "1 ч 1 мин"],
    [1_199, "0 мин"],
    [null, "Ещё нет данных"],
  ])("%s ticks read %s", (ticks, label) => {
    expect(playtimeLabel(ticks)).toBe(label);
  });
});

function Poller({ id }: { id: string }) {
  const state = useProfilePoller(id);
  return (
    <p>
      <span data-testid="owner">{state.owner}</span>
      <span data-testid="name">{state.result?.profile.username ?? "none"}</span>
      <span data-testid="error">{state.error ?? "ok"}</span>
      <button type="button" onClick={state.retry}>
        retry
      </button>
    </p>
  );
}

const shown = (id: string) => screen.getByTestId(id).textContent;

describe("the profile poll", () => {
  it("offline keeps the last profile and asks again 60 s later; a success clears the warning", async () => {
    const host = installFakeHost().respond("launcher_profile", reply(PROFILE));
    render(<Poller id={OWNER} />);
    await settle();
    expect(shown("name")).toBe("Steve");
    host.respond("launcher_profile", new Refusal("Не удалось обновить профиль"));
    await advance(60_000);
    expect([shown("name"), shown("error")]).toEqual(["Steve", "offline"]);
    host.respond("launcher_profile", reply(PROFILE));
    await advance(60_000);
    expect([shown("name"), shown("error")]).toEqual(["Steve", "ok"]);
    expect(host.count("launcher_profile")).toBe(3);
  });

  it("denied drops the profile and asks nothing more until the retry", async () => {
    const host = installFakeHost().respond("launcher_profile", reply(PROFILE));
    render(<Poller id={OWNER} />);
    await settle();
    host.respond("launcher_profile", new Refusal(PROFILE_UNAUTHORIZED));
    await advance(60_000);
    expect([shown("name"), shown("error")]).toEqual(["none", "denied"]);
    await advance(600_000);
    expect(host.count("launcher_profile")).toBe(2);
    host.respond("launcher_profile", reply(PROFILE));
    fireEvent.click(screen.getByText("retry"));
    await settle();
    expect(host.count("launcher_profile")).toBe(3);
    expect(shown("error")).toBe("ok");
  });

  it("a reply for the earlier account never shows under the new one", async () => {
    const host = installFakeHost().respond("launcher_profile", HOLD);
    const { rerender } = render(<Poller id={OWNER} />);
    await settle();
    rerender(<Poller id={OTHER} />);
    await host.release("launcher_profile", reply(PROFILE));
    expect([shown("owner"), shown("name")]).toEqual([OTHER, "none"]);
    await host.release("launcher_profile", reply({ ...PROFILE, platformUserId: OTHER, username: "Alex" }));
    expect(shown("name")).toBe("Alex");
  });
});

describe("the cabinet", () => {
  const cabinet = (profile: PlayerProfile | null, error: "denied" | "offline" | null = null) => {
    const result = profile ? { profile, skinData: null } : null;
    render(
      <PlayerCabinet
        profile={playerSummary("steve", OWNER, result, error)}
        serverProfile={profile}
        error={error}
        refreshing={false}
        onRefresh={() => {}}
        onEdit={() => {}}
        onLogout={() => {}}
      />,
    );
  };
  const status = () => document.querySelector(".cabinet-name p");

  it.each([
    [null, null, "Загрузка профиля…"],
    [null, "offline", "Профиль недоступен"],
    [{ ...PROFILE, minecraftUuid: null }, null, "Персонаж ещё не привязан"],
    [PROFILE, "offline", "Последние полученные данные"],
    [PROFILE, null, "На сервере"],
    [{ ...PROFILE, onlineState: "OFFLINE" }, null, "Вне игры"],
    [{ ...PROFILE, onlineState: null }, null, "Персонаж Minecraft"],
  ] as const)("status line for %o with error %s", (profile, error, text) => {
    cabinet(profile as PlayerProfile | null, error);
    expect(status()?.textContent).toBe(text);
    expect(status()?.getAttribute("data-live")).toBe(text === "На сервере" ? "true" : "false");
  });

  it("cities of an unknown state show the summary's city line and no city blocks", () => {
    cabinet({
      ...PROFILE,
      cityState: "UNKNOWN",
      cities: [{ name: "Кварцград", role: "OWNER", level: 1, residents: 2, plots: 3, blocks: 4 }],
    });
    expect(screen.getByText("Ожидаем данные города")).toBeTruthy();
    expect(screen.queryByText("Уровень")).toBeNull();
  });

  it("lists every city with its swatch, role and grouped figures", () => {
    cabinet({
      ...PROFILE,
      cities: [
        { name: "Кварцград", role: "OWNER", colorRgb: 0x00ab12, level: 3, residents: 1200, plots: 4, blocks: 12345 },
        { name: "Сталь", role: "RESIDENT", level: 1, residents: 2, plots: 1, blocks: 9 },
      ],
    });
    expect(screen.getByText("Мои города")).toBeTruthy();
    expect((document.querySelector(".city-swatch") as HTMLElement).title).toBe("#00AB12");
    expect(screen.getByText("Глава города")).toBeTruthy();
    expect(screen.getByText("12\u00a0345", { normalizer: (text) => text })).toBeTruthy();
  });
});

describe("account changes", () => {
  const changes = (player: PlayerProfile = PROFILE, onRefresh = vi.fn()) => {
    render(<AccountChanges owner={OWNER} player={player} onRefresh={onRefresh} />);
    return onRefresh;
  };
  const nickname = (value: string) => {
    fireEvent.click(screen.getByRole("button", { name: /Изменить ник/ }));
    fireEvent.change(screen.getByLabelText("Новый игровой ник"), { target: { value } });
    fireEvent.submit(screen.getByLabelText("Новый игровой ник").closest("form")!);
  };
  const error = () => screen.queryByRole("alert")?.textContent;

  it.each([
    ["PS0123456789ABCD", ProfileChangeMessages.INVALID_NICKNAME],
    ["ab", ProfileChangeMessages.INVALID_NICKNAME],
    ["Steve", "Введите новый игровой ник."],
  ])("the nickname %s is refused before any request", async (value, text) => {
    const host = installFakeHost();
    changes();
    nickname(value);
    await settle();
    expect(error()).toBe(text);
    expect(host.count("change_profile")).toBe(0);
  });

  it("a nickname change starts the cooldown at once and ends it when the time comes", async () => {
    vi.setSystemTime(new Date("2026-12-13T12:00:00Z"));
    const next = "2027-01-13T12:00:00Z";
    const host = installFakeHost().respond("change_profile", { nickname: "steve", nextRenameAt: next });
    const onRefresh = changes();
    nickname("steve");
    await settle();
    expect(host.calls[0].args).toEqual({ owner: OWNER, change: { kind: "nickname", nickname: "steve" } });
    expect(screen.getByRole("status").textContent).toBe("Ник steve появится при следующем входе на сервер.");
    expect(onRefresh).toHaveBeenCalled();
    expect((screen.getByRole("button", { name: /Изменить ник/ }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText(/Следующая смена ника —/)).toBeTruthy();
    for (let day = 0; day < 30; day++) await advance(86_400_000);
    expect((screen.getByRole("button", { name: /Изменить ник/ }) as HTMLButtonElement).disabled).toBe(true);
    await advance(86_400_000);
    expect((screen.getByRole("button", { name: /Изменить ник/ }) as HTMLButtonElement).disabled).toBe(false);
  });

  it.each([
    ["RENAME_COOLDOWN", ProfileChangeMessages.RENAME_COOLDOWN, true],
    ["INVALID_DEVICE", ProfileChangeMessages.INVALID_DEVICE, true],
    ["CHANGE_FAILED", CHANGE_FAILED, false],
    ["Backend unavailable", CHANGE_FAILED, false],
  ])("a refusal %s shows its text and reloads: %s", async (code, text, reloads) => {
    installFakeHost().respond("change_profile", new Refusal(code));
    const onRefresh = changes();
    nickname("alex");
    await settle();
    expect(error()).toBe(text);
    expect(onRefresh.mock.calls.length > 0).toBe(reloads);
  });

  it.each([
    ["correct horse battery", "correct horse batterz", "Новые пароли не совпадают."],
    ["correct horse battery", "correct horse battery", ProfileChangeMessages.PASSWORD_UNCHANGED],
    ["elevenchars", "elevenchars", ProfileChangeMessages.INVALID_PASSWORD],
    ["я".repeat(37), "я".repeat(37), ProfileChangeMessages.INVALID_PASSWORD],
  ])("the new password %s repeated as %s is refused before any request", async (replacement, confirm, text) => {
    const host = installFakeHost();
    changes();
    fireEvent.click(screen.getByRole("button", { name: /Сменить пароль/ }));
    fireEvent.change(screen.getByLabelText("Текущий пароль"), { target: { value: "correct horse battery" } });
    fireEvent.change(screen.getByLabelText("Новый пароль"), { target: { value: replacement } });
    fireEvent.change(screen.getByLabelText("Повторите новый пароль"), { target: { value: confirm } });
    fireEvent.submit(screen.getByLabelText("Новый пароль").closest("form")!);
    await settle();
    expect(error()).toBe(text);
    expect(host.count("change_profile")).toBe(0);
  });
});

describe("switching between the change forms", () => {
  const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
  const press = (name: string) => fireEvent.click(screen.getByRole("button", { name: new RegExp(name) }));

  it.each([
    ["password, then nickname", "Сменить пароль", "Текущий пароль", "Изменить ник", "Новый игровой ник"],
    ["nickname, then password", "Изменить ник", "Новый игровой ник", "Сменить пароль", "Текущий пароль"],
    ["the same form closed and opened again", "Сменить пароль", "Текущий пароль", "Сменить пароль", "Текущий пароль"],
  ])("%s: the next form opens empty with focus on its first field", (_case, first, typed, second, next) => {
    installFakeHost();
    render(<AccountChanges owner={OWNER} player={PROFILE} onRefresh={() => {}} />);
    press(first);
    fireEvent.change(field(typed), { target: { value: "correct horse battery" } });
    press(second);
    if (second === first) press(second);
    const inputs = [...document.querySelectorAll<HTMLInputElement>(".change-form input")];
    expect(inputs.map((input) => input.value).filter((value) => value !== "")).toEqual([]);
    expect(document.activeElement).toBe(field(next));
  });

  it("a nickname reply that names another nickname is a failure", async () => {
    installFakeHost().respond("change_profile", { nickname: "Alex", nextRenameAt: "2027-01-13T12:00:00Z" });
    render(<AccountChanges owner={OWNER} player={PROFILE} onRefresh={() => {}} />);
    press("Изменить ник");
    fireEvent.change(field("Новый игровой ник"), { target: { value: "steve" } });
    fireEvent.submit(field("Новый игровой ник").closest("form")!);
    await settle();
    expect(screen.getByRole("alert").textContent).toBe(CHANGE_FAILED);
    expect(screen.getByRole("status").textContent).toBe("");
    expect((screen.getByRole("button", { name: /Изменить ник/ }) as HTMLButtonElement).disabled).toBe(false);
  });
});
