// The optional mods of the game build, the presets that switch the non-tool ones, and the
// recommendation drawn from the machine.
import horizons from "../assets/mods/horizons.png";
import iris from "../assets/mods/iris.png";
import rain from "../assets/mods/rain.png";
import replay from "../assets/mods/replay.png";
import skins from "../assets/mods/skins.png";
import sound from "../assets/mods/sound.png";
import worldedit from "../assets/mods/worldedit.png";
import type { HardwareInfo } from "../commands";

/** Load levels: 1 low, 2 medium, 3 high. */
export type Level = 1 | 2 | 3;

export interface OptionalMod {
  id: string;
  name: string;
  summary: string;
  load: { cpu: Level; gpu: Level; memory: Level; disk: Level };
  tool: boolean;
  details: string;
  icon: string;
}

export const LEVEL_WORDS: Record<Level, string> = { 1: "Низкая", 2: "Средняя", 3: "Высокая" };

export const MOD_CATALOGUE: readonly OptionalMod[] = [
  {
    id: "iris",
    name: "Iris Shaders",
    summary: "Поддержка шейдеров",
    load: { cpu: 1, gpu: 3, memory: 2, disk: 1 },
    tool: false,
    details:
      "Шейдерпак выбирается в игре. Нагрузка указана с шейдерами и зависит от пакета. Для дальних пейзажей нужен пакет с поддержкой Distant Horizons. IrisVeil переключается вместе с Iris.",
    icon: iris,
  },
  {
    id: "horizons",
    name: "Distant Horizons",
    summary: "Города и рельеф вдали",
    load: { cpu: 3, gpu: 2, memory: 3, disk: 3 },
    tool: false,
    details:
      "Показывает упрощённые модели далёких чанков. При исследовании мира процессор строит модели, а кэш на диске растёт.",
    icon: horizons,
  },
  {
    id: "rain",
    name: "Particle Rain",
    summary: "Объёмный дождь и снег",
    load: { cpu: 2, gpu: 2, memory: 1, disk: 1 },
    tool: false,
    details: "Добавляет отдельные частицы осадков и брызг. Больше всего влияет на частоту кадров в непогоду.",
    icon: rain,
  },
  {
    id: "skins",
    name: "3D Skin Layers",
    summary: "Объёмные детали скинов",
    load: { cpu: 1, gpu: 1, memory: 1, disk: 1 },
    tool: false,
    details: "Придаёт объём верхнему слою скина. Нагрузка растёт рядом с большим числом игроков.",
    icon: skins,
  },
  {
    id: "sound",
    name: "Sound Physics Remastered",
    summary: "Эхо и приглушение звука",
    load: { cpu: 2, gpu: 1, memory: 1, disk: 1 },
    tool: false,
    details: "Учитывает стены и форму помещений. В шумных местах процессор обрабатывает больше источников звука.",
    icon: sound,
  },
  {
    id: "worldedit",
    name: "WorldEdit",
    summary: "Редактирование мира",
    load: { cpu: 1, gpu: 1, memory: 1, disk: 1 },
    tool: true,
    details:
      "Выделение областей и крупные строительные операции. Для команд нужны права на сервере. Оценка дана для режима ожидания.",
    icon: worldedit,
  },
  {
    id: "replay",
    name: "ReForgedPlayMod",
    summary: "Запись повторов",
    load: { cpu: 2, gpu: 1, memory: 2, disk: 3 },
    tool: true,
    details:
      "Сохраняет события для повторов и съёмки с другой точки обзора. Долгие записи требуют свободного места на диске.",
    icon: replay,
  },
];

export type PresetIcon = "gauge" | "scale" | "sparkles";

export const MOD_PRESETS: readonly { name: string; icon: PresetIcon; off: readonly string[] }[] = [
  { name: "Производительность", icon: "gauge", off: ["iris", "horizons", "rain", "skins", "sound"] },
  { name: "Баланс", icon: "scale", off: ["iris", "horizons"] },
  { name: "Кинематографичный", icon: "sparkles", off: [] },
];

const TOOLS = MOD_CATALOGUE.filter((m) => m.tool).map((m) => m.id);
const VISUALS = MOD_CATALOGUE.filter((m) => !m.tool).map((m) => m.id);

/** The first preset that agrees with `disabled` on every non-tool mod, or null. */
export function activePreset(disabled: readonly string[]): number | null {
  const index = MOD_PRESETS.findIndex((preset) =>
    VISUALS.every((id) => disabled.includes(id) === preset.off.includes(id)),
  );
  return index < 0 ? null : index;
}

/** The preset's switched-off list followed by the tools that are off now: presets never touch tools. */
export function applyPreset(index: number, disabled: readonly string[]): string[] {
  return [...MOD_PRESETS[index].off, ...TOOLS.filter((id) => disabled.includes(id))];
}

/** The index of the preset this machine suits, or null when too little is known. */
export function recommendPreset(hardware: HardwareInfo | null, totalGb: number | null | undefined): number | null {
  if (!hardware || !hardware.cores || !totalGb || !hardware.gpus || hardware.gpus.length === 0) return null;
  const graphics = hardware.gpus.join(" ");
  if (totalGb < 12 || hardware.cores < 4 || !/GeForce|Radeon (?:RX|Pro)|Intel.*Arc|Quadro/i.test(graphics)) return 0;
  if (
    totalGb >= 24 &&
    hardware.cores >= 6 &&
    /RTX (?:30[789]|40[6789]|50[6789])0|RX (?:6[789]|7[789]|90)\d0/i.test(graphics)
  ) {
    return 2;
  }
  return 1;
}
