import { ChevronDown, Cpu, Gauge, Scale, Sparkles } from "lucide-react";
import { useEffect, useState } from "react";
import { call, type HardwareInfo } from "../commands";
import {
  activePreset,
  applyPreset,
  LEVEL_WORDS,
  MOD_CATALOGUE,
  MOD_PRESETS,
  recommendPreset,
  type PresetIcon,
} from "./mods";
import { Button } from "../controls/Button";

const PRESET_ICONS: Record<PresetIcon, typeof Gauge> = { gauge: Gauge, scale: Scale, sparkles: Sparkles };
const FILTERS = ["Все", "Графика и звук", "Инструменты"] as const;
type Filter = (typeof FILTERS)[number];

export interface ModSettingsProps {
  disabled: string[];
  locked: boolean;
  totalGb: number | null;
  onChange: (disabled: string[]) => void;
}

export function hardwareLine(hardware: HardwareInfo | null, totalGb: number | null): string {
  const parts = [
    hardware?.cpu ?? "",
    ...(hardware?.gpus ?? []),
    totalGb && totalGb > 0 ? `${totalGb}\u00a0ГБ\u00a0ОЗУ` : "",
  ];
  const line = parts.filter((part) => typeof part === "string" && part !== "").join(" · ");
  return line === "" ? "Оборудование недоступно" : line;
}

/** The optional mods: presets with the machine's recommendation, a filter and one switch per mod. */
export function ModSettings({ disabled, locked, totalGb, onChange }: ModSettingsProps) {
  const [hardware, setHardware] = useState<HardwareInfo | null>(null);
  const [loading, setLoading] = useState(true);
  const [openMod, setOpenMod] = useState<string | null>(null);
  const [filter, setFilter] = useState<Filter>("Все");

  useEffect(() => {
    let current = true;
    call("mod_hardware")
      .then(
        (reply) => current && setHardware(reply && typeof reply === "object" ? reply : null),
        () => {},
      )
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, []);

  const active = activePreset(disabled);
  const recommended = recommendPreset(hardware, totalGb);
  const shown = MOD_CATALOGUE.filter((mod) =>
    filter === "Все" ? true : filter === "Инструменты" ? mod.tool : !mod.tool,
  );

  return (
    <div className="mod-settings">
      <p className="mod-machine">
        <Cpu className="mod-machine__icon" aria-hidden="true" />
        <span>{loading ? "Определяем оборудование…" : hardwareLine(hardware, totalGb)}</span>
      </p>
      <p className="mod-caption">
        Графика и звук{active === null && <span className="mod-caption__custom"> Пользовательский</span>}
      </p>
      <div className="mod-presets">
        {MOD_PRESETS.map((preset, index) => {
          const Icon = PRESET_ICONS[preset.icon];
          return (
            <Button
              key={preset.name}
              className="mod-preset"
              aria-pressed={active === index}
              disabled={locked}
              onClick={() => onChange(applyPreset(index, disabled))}
            >
              <Icon className="mod-preset__icon" aria-hidden="true" />
              <span>{preset.name}</span>
              {recommended === index && <small className="mod-preset__badge">Рекомендуем</small>}
            </Button>
          );
        })}
      </div>
      <div className="mod-filter" role="group" aria-label="Фильтр модов">
        {FILTERS.map((name) => (
          <Button key={name} className="settings-tab" aria-pressed={filter === name} onClick={() => setFilter(name)}>
            {name}
          </Button>
        ))}
      </div>
      <ul className="mod-list">
        {shown.map((mod) => {
          const on = !disabled.includes(mod.id);
          const expanded = openMod === mod.id;
          const version = hardware?.versions?.[mod.id];
          return (
            <li key={mod.id} className="mod-item" data-open={expanded ? "" : undefined}>
              <div className="mod-row">
                <Button
                  type="button"
                  className="mod-description"
                  aria-expanded={expanded}
                  aria-controls={`info-${mod.id}`}
                  onClick={() => setOpenMod(expanded ? null : mod.id)}
                >
                  <img className="mod-description__icon" src={mod.icon} alt="" width={36} height={36} />
                  <span className="mod-description__text">
                    <strong>{mod.name}</strong>
                    <small className="mod-description__summary">{mod.summary}</small>
                  </span>
                  <ChevronDown className="mod-description__chevron" aria-hidden="true" />
                </Button>
                <Button
                  type="button"
                  role="switch"
                  className={on ? "mod-switch toggle is-on" : "mod-switch toggle"}
                  aria-label={mod.name}
                  aria-checked={on}
                  disabled={locked}
                  onClick={() => onChange(on ? [...disabled, mod.id] : disabled.filter((id) => id !== mod.id))}
                />
              </div>
              <div className="mod-details" id={`info-${mod.id}`} hidden={!expanded} aria-hidden={!expanded}>
                <p className="mod-details__text">{mod.details}</p>
                {typeof version === "string" && <p className="mod-details__text mod-version">Версия {version}</p>}
                <dl className="mod-load">
                  {(
                    [
                      ["Процессор", mod.load.cpu],
                      ["Видеокарта", mod.load.gpu],
                      ["Память", mod.load.memory],
                      ["Диск", mod.load.disk],
                    ] as const
                  ).map(([label, level]) => (
                    <div key={label} className="mod-load__item">
                      <dt className="mod-load__label">{label}</dt>
                      <dd className="mod-load__level" data-level={level}>
                        {LEVEL_WORDS[level]}
                      </dd>
                    </div>
                  ))}
                </dl>
              </div>
            </li>
          );
        })}
      </ul>
      <p className="mod-hint">Нагрузка ориентировочная. Изменения вступят в силу при следующем запуске игры.</p>
    </div>
  );
}
