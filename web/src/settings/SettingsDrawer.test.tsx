import { fireEvent, render, screen, within } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { Settings } from "../commands";
import { HOLD, installFakeHost, Refusal, settle, type FakeHost } from "../test/fakeHost";
import { MOTION_KEY } from "../storage";
import { recommendPreset } from "./mods";
import { SettingsDrawer, SETTINGS_SAVE_FAILED, SETTINGS_UNAVAILABLE } from "./SettingsDrawer";

const STORED: Settings = {
  disabledMods: ["worldedit"],
  memoryGb: 6,
  width: 1280,
  height: 720,
  hideAfterLaunch: false,
  autoStart: true,
  diagnosticsEnabled: true,
};
const MEMORY = { totalGb: 16, maxGb: 12, recommendedGb: 8 };
const MACHINE = { cpu: "AMD Ryzen 7 5800X", cores: 8, gpus: ["NVIDIA GeForce RTX 4070"], versions: { iris: "1.8.1" } };

function host(settings: Settings | Refusal = STORED): FakeHost {
  return installFakeHost()
    .respond("launcher_settings", settings)
    .respond("launcher_memory", MEMORY)
    .respond("mod_hardware", MACHINE)
    .respond("discord_presence_enabled", true)
    .respond("save_launcher_settings", null);
}

async function openDrawer(props: Partial<{ busy: boolean; onRepair: () => void }> = {}) {
  const onClose = vi.fn();
  const view = render(
    <SettingsDrawer open onClose={onClose} onRepair={props.onRepair ?? (() => {})} busy={props.busy ?? false} />,
  );
  await settle();
  const panel = screen.getByRole("dialog", { name: "Настройки Launcher" });
  return { ...view, onClose, panel };
}

const saveButton = () => screen.getByRole("button", { name: /Сохранить настройки|Сохранение…/ }) as HTMLButtonElement;
const status = () =>
  screen.getByText(/несохранённые|хранятся на этом|Сохранено|Не удалось|доступны в установленном/, {
    selector: ".settings-status",
  }).textContent;

describe("recommendPreset", () => {
  const gpu = (gpus: string[] | undefined, cores = 8) => ({ cpu: "x", cores, gpus, versions: {} });
  it.each([
    ["16 GB, 8 cores, RTX 4070", gpu(["NVIDIA GeForce RTX 4070"]), 16, 1],
    ["23 GB, same", gpu(["NVIDIA GeForce RTX 4070"]), 23, 1],
    ["24 GB, same", gpu(["NVIDIA GeForce RTX 4070"]), 24, 2],
    ["12 GB, same", gpu(["NVIDIA GeForce RTX 4070"]), 12, 1],
    ["32 GB, 5 cores", gpu(["NVIDIA GeForce RTX 4070"], 5), 32, 1],
    ["32 GB, 6 cores", gpu(["NVIDIA GeForce RTX 4070"], 6), 32, 2],
    ["32 GB, same", gpu(["NVIDIA GeForce RTX 4070"]), 32, 2],
    ["32 GB, lspci Radeon name", gpu(["Advanced Micro Devices [AMD/ATI] Navi 31 [Radeon RX 7900 XT/7900 XTX]"]), 32, 2],
    ["integrated graphics", gpu(["Intel UHD Graphics 620"]), 32, 0],
    ["11 GB", gpu(["NVIDIA GeForce RTX 4070"]), 11, 0],
    ["3 cores", gpu(["NVIDIA GeForce RTX 4070"], 3), 32, 0],
    ["no graphics names", gpu([]), 32, null],
    ["graphics missing", gpu(undefined), 32, null],
    ["no cores", gpu(["NVIDIA GeForce RTX 4070"], 0), 32, null],
    ["no memory figure", gpu(["NVIDIA GeForce RTX 4070"]), 0, null],
  ])("%s gives %s", (_case, hardware, totalGb, expected) => {
    expect(recommendPreset(hardware, totalGb)).toBe(expected);
  });
});

describe("the main tab", () => {
  it("a load failure locks every settings control but the motion switch still applies at once", async () => {
    host(new Refusal("Не удалось прочитать настройки"));
    await openDrawer();
    expect(status()).toBe(SETTINGS_UNAVAILABLE);
    expect((screen.getByRole("switch", { name: "Скрывать Launcher в трей" }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByLabelText("Разрешение") as HTMLSelectElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole("switch", { name: "Минимальные анимации" }));
    expect(document.documentElement.getAttribute("data-motion")).toBe("minimal");
    expect(window.localStorage.getItem(MOTION_KEY)).toBe("minimal");
    expect(screen.getByRole("switch", { name: "Минимальные анимации" }).getAttribute("aria-checked")).toBe("true");
  });

  it("a motion switch whose storage write fails changes nothing", async () => {
    host();
    document.documentElement.setAttribute("data-motion", "normal");
    await openDrawer();
    const write = vi.spyOn(Storage.prototype, "setItem").mockImplementation(() => {
      throw new Error("QuotaExceededError");
    });
    fireEvent.click(screen.getByRole("switch", { name: "Минимальные анимации" }));
    write.mockRestore();
    expect(document.documentElement.getAttribute("data-motion")).toBe("normal");
    expect(status()).toBe("Не удалось сохранить настройку движения.");
  });

  it("a refused save shows the fixed text, never the core's, and keeps the edits", async () => {
    const fake = host().respond("save_launcher_settings", new Refusal("Недопустимые параметры игры"));
    await openDrawer();
    fireEvent.change(screen.getByLabelText("Разрешение"), { target: { value: "1920x1080" } });
    expect(status()).toBe("Есть несохранённые изменения.");
    fireEvent.click(saveButton());
    await settle();
    expect(status()).toBe(SETTINGS_SAVE_FAILED);
    expect(screen.queryByText("Недопустимые параметры игры")).toBeNull();
    expect(fake.calls.at(-1)?.args).toEqual({ settings: { ...STORED, width: 1920, height: 1080 } });
    expect(saveButton().disabled).toBe(false);
  });

  it("a save stores the whole edited settings and makes them the saved ones", async () => {
    const fake = host();
    await openDrawer();
    fireEvent.click(screen.getByText("Рекомендуется 8 ГБ · применить"));
    fireEvent.click(screen.getByRole("switch", { name: "Скрывать Launcher в трей" }));
    fireEvent.click(saveButton());
    await settle();
    expect(fake.calls.at(-1)?.args).toEqual({ settings: { ...STORED, memoryGb: 8, hideAfterLaunch: true } });
    expect(status()).toBe("Сохранено. Применится при следующем запуске игры.");
    expect(saveButton().disabled).toBe(true);
  });

  it("with less than 4 GB for the game the slider is disabled, no recommendation shows, and the warning does", async () => {
    host().respond("launcher_memory", { totalGb: 4, maxGb: 3, recommendedGb: 4 });
    await openDrawer();
    expect((screen.getByLabelText("Память для игры") as HTMLInputElement).disabled).toBe(true);
    expect(screen.queryByText(/Рекомендуется/)).toBeNull();
    expect(screen.getByText("Недостаточно памяти для выбранного значения.")).toBeTruthy();
  });

  it("stored memory above the machine's maximum shows the warning", async () => {
    host({ ...STORED, memoryGb: 14 });
    await openDrawer();
    expect(screen.getByText("Недостаточно памяти для выбранного значения.")).toBeTruthy();
  });

  it("closing discards unsaved edits and the next opening loads again on the main tab", async () => {
    const fake = host();
    const { rerender } = await openDrawer();
    fireEvent.change(screen.getByLabelText("Разрешение"), { target: { value: "1600x900" } });
    fireEvent.click(screen.getByRole("button", { name: "Моды" }));
    rerender(<SettingsDrawer open={false} onClose={() => {}} onRepair={() => {}} busy={false} />);
    rerender(<SettingsDrawer open onClose={() => {}} onRepair={() => {}} busy={false} />);
    await settle();
    expect(fake.count("launcher_settings")).toBe(2);
    expect((screen.getByLabelText("Разрешение") as HTMLSelectElement).value).toBe("1280x720");
    expect(screen.getByRole("button", { name: "Основные" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("the repair row is disabled while the game is starting or running", async () => {
    host();
    await openDrawer({ busy: true });
    expect((screen.getByText("Полная проверка и восстановление").closest("button") as HTMLButtonElement).disabled).toBe(
      true,
    );
  });

  it.each([
    ["discord_presence_enabled", "Настройки Discord недоступны."],
    ["save_discord_presence", "Не удалось сохранить настройку Discord."],
  ])("a failing %s shows its fixed text", async (command, text) => {
    host().respond(command, new Refusal("Discord IPC failed")).respond("save_discord_presence", new Refusal("x"));
    await openDrawer();
    const discord = screen.getByRole("switch", { name: "Активность в Discord" });
    if (command === "save_discord_presence") {
      fireEvent.click(discord);
      await settle();
      expect(discord.getAttribute("aria-checked")).toBe("true");
    } else {
      expect((discord as HTMLButtonElement).disabled).toBe(true);
    }
    expect(screen.getByText(text)).toBeTruthy();
  });
});

describe("the mods tab", () => {
  async function modsTab() {
    await openDrawer();
    fireEvent.click(screen.getByRole("button", { name: "Моды" }));
    await settle();
  }
  const preset = (name: string) => screen.getByRole("button", { name: new RegExp(name) });

  it("switching a mod off and on again leaves nothing unsaved", async () => {
    host();
    await modsTab();
    fireEvent.click(screen.getByRole("switch", { name: "Particle Rain" }));
    expect(status()).toBe("Есть несохранённые изменения.");
    fireEvent.click(screen.getByRole("switch", { name: "Particle Rain" }));
    expect(status()).toBe("Настройки хранятся на этом устройстве.");
    expect(saveButton().disabled).toBe(true);
  });

  it("a preset sets only the non-tool mods, and the active preset ignores the tools", async () => {
    const fake = host();
    await modsTab();
    fireEvent.click(preset("Баланс"));
    expect(preset("Баланс").getAttribute("aria-pressed")).toBe("true");
    fireEvent.click(saveButton());
    await settle();
    expect((fake.calls.at(-1)?.args.settings as Settings).disabledMods).toEqual(["iris", "horizons", "worldedit"]);
    fireEvent.click(screen.getByRole("switch", { name: "Particle Rain" }));
    expect(preset("Баланс").getAttribute("aria-pressed")).toBe("false");
    expect(screen.getByText("Пользовательский")).toBeTruthy();
  });

  it("shows the machine, marks the recommended preset and opens a mod's details", async () => {
    host();
    await modsTab();
    expect(screen.getByText("AMD Ryzen 7 5800X · NVIDIA GeForce RTX 4070 · 16 ГБ ОЗУ")).toBeTruthy();
    expect(within(preset("Баланс")).getByText("Рекомендуем")).toBeTruthy();
    const iris = screen.getByRole("button", { name: /Iris Shaders/ });
    fireEvent.click(iris);
    expect(iris.getAttribute("aria-expanded")).toBe("true");
    const details = document.getElementById("info-iris")!;
    expect(within(details).getByText("Версия 1.8.1")).toBeTruthy();
    expect(within(details).getByText("Высокая").getAttribute("data-level")).toBe("3");
    fireEvent.click(screen.getByRole("button", { name: "Инструменты" }));
    expect(screen.queryByRole("switch", { name: "Iris Shaders" })).toBeNull();
    expect(screen.getByRole("switch", { name: "WorldEdit" }).getAttribute("aria-checked")).toBe("false");
  });

  it("a failed probe leaves only the memory part and no recommendation", async () => {
    host().respond("mod_hardware", new Refusal("probe failed"));
    await modsTab();
    expect(screen.getByText("16 ГБ ОЗУ")).toBeTruthy();
    expect(screen.queryByText("Рекомендуем")).toBeNull();
  });
});

describe("what a locked or busy drawer lets through", () => {
  const props = { onClose: () => {}, onRepair: () => {}, busy: false };

  it("a settings reply of an earlier opening is dropped", async () => {
    const fake = host().respond("launcher_settings", HOLD);
    const view = render(<SettingsDrawer open {...props} />);
    await settle();
    view.rerender(<SettingsDrawer open={false} {...props} />);
    view.rerender(<SettingsDrawer open {...props} />);
    await settle();
    await fake.release("launcher_settings", { ...STORED, width: 1920, height: 1080 });
    expect((screen.getByLabelText("Разрешение") as HTMLSelectElement).disabled).toBe(true);
    expect((screen.getByLabelText("Разрешение") as HTMLSelectElement).value).toBe("1280x720");
    await fake.release("launcher_settings", STORED);
    expect((screen.getByLabelText("Разрешение") as HTMLSelectElement).disabled).toBe(false);
  });

  it("mod switches and presets are disabled while the settings are missing", async () => {
    host(new Refusal("Не удалось прочитать настройки"));
    await openDrawer();
    fireEvent.click(screen.getByRole("button", { name: "Моды" }));
    await settle();
    const switches = screen.getAllByRole("switch") as HTMLButtonElement[];
    expect(switches.map((s) => s.disabled)).toEqual(switches.map(() => true));
    expect((screen.getByRole("button", { name: /Баланс/ }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("the same mods off in another order are no change", async () => {
    host({ ...STORED, disabledMods: ["worldedit", "rain"] });
    await openDrawer();
    fireEvent.click(screen.getByRole("button", { name: "Моды" }));
    await settle();
    fireEvent.click(screen.getByRole("switch", { name: "WorldEdit" }));
    fireEvent.click(screen.getByRole("switch", { name: "WorldEdit" }));
    expect(status()).toBe("Настройки хранятся на этом устройстве.");
    expect(saveButton().disabled).toBe(true);
  });

  it("the Discord switch is disabled while its change is being saved", async () => {
    const fake = host().respond("save_discord_presence", HOLD);
    await openDrawer();
    const discord = screen.getByRole("switch", { name: "Активность в Discord" }) as HTMLButtonElement;
    fireEvent.click(discord);
    await settle();
    expect(discord.disabled).toBe(true);
    await fake.release("save_discord_presence", null);
    expect([discord.disabled, discord.getAttribute("aria-checked")]).toEqual([false, "false"]);
  });

  it("the recommended memory goes once it is applied", async () => {
    host();
    await openDrawer();
    fireEvent.click(screen.getByRole("button", { name: "Рекомендуется 8 ГБ · применить" }));
    expect(screen.getByText("8 ГБ")).toBeTruthy();
    expect(screen.queryByText(/Рекомендуется/)).toBeNull();
  });
});
