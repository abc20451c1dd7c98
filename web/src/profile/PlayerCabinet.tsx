import { Building2, CalendarDays, Clock, LogOut, Palette, RefreshCw } from "lucide-react";
import { PlayerAvatar } from "../look/PlayerAvatar";
import type { PlayerSummary } from "../shell/playerSummary";
import { AccountChanges } from "./AccountChanges";
import { CopyField } from "./CopyField";
import { formatStamp, roleLabel, type PlayerProfile } from "./launcherProfile";
import type { ProfileError } from "./useProfilePoller";
import { Button } from "../controls/Button";

export interface PlayerCabinetProps {
  profile: PlayerSummary;
  serverProfile: PlayerProfile | null;
  error: ProfileError;
  refreshing: boolean;
  onRefresh: () => void;
  onEdit: () => void;
  onLogout: () => void;
}

function statusLine(player: PlayerProfile | null, error: ProfileError): string {
  if (!player) return error ? "Профиль недоступен" : "Загрузка профиля…";
  if (!player.minecraftUuid) return "Персонаж ещё не привязан";
  if (error) return "Последние полученные данные";
  if (player.onlineState === "ONLINE") return "На сервере";
  if (player.onlineState === "OFFLINE") return "Вне игры";
  return "Персонаж Minecraft";
}

function warning(player: PlayerProfile | null, error: ProfileError): string {
  if (error === "denied") return "Устройство потеряло доступ. Выйдите из аккаунта и войдите снова.";
  return player ? "Связь прервалась. Данные могли измениться." : "Не удалось загрузить профиль. Проверьте соединение.";
}

const number = (value: number) => value.toLocaleString("ru-RU");

export function ProfileAbout({ profile }: { profile: PlayerProfile | null }) {
  const linked = Boolean(profile?.minecraftUuid);
  let text: string;
  if (!profile) text = "Данные сообщества пока недоступны.";
  else if (!linked) text = "Войдите на игровой сервер, чтобы привязать персонажа.";
  else if (profile.about === undefined || profile.about === null) text = "Описание пока недоступно.";
  else if (profile.about.trim() === "") text = "Игрок пока не заполнил описание.";
  else text = profile.about;
  return (
    <div className="profile-studio">
      <h2 className="cabinet-box__title">О себе</h2>
      <p className="profile-studio__text">{text}</p>
      {linked && (
        <p className="profile-studio__text cabinet-hint">
          Изменить описание можно в игре в разделе «Сообщество» → «Мой профиль».
        </p>
      )}
    </div>
  );
}

/** The profile page of a signed-in player. */
export function PlayerCabinet({
  profile,
  serverProfile,
  error,
  refreshing,
  onRefresh,
  onEdit,
  onLogout,
}: PlayerCabinetProps) {
  const player = serverProfile;
  const linked = Boolean(player?.minecraftUuid);
  const live = linked && player?.onlineState === "ONLINE" && !error;
  const cities = player?.cities ?? [];
  const cityBlocks = linked && player?.cityState !== "UNKNOWN" && cities.length > 0;

  return (
    <section className="player-cabinet" aria-label="Личный кабинет">
      <div className="cabinet-cover">
        <PlayerAvatar skin={profile.skinData} initials={profile.initials} />
        <div className="cabinet-name">
          <h1 className="cabinet-name__title">{profile.displayName}</h1>
          <p
            className="cabinet-name__status"
            data-live={live ? "true" : "false"}
            title={formatStamp(player?.onlineObservedAt)}
          >
            {statusLine(player, error)}
          </p>
        </div>
        <div className="cabinet-actions">
          <Button variant="secondary" onClick={onEdit}>
            <Palette className="button-icon" aria-hidden="true" /> Обложка
          </Button>
          <Button
            variant="secondary"
            className="cabinet-refresh"
            aria-label="Обновить профиль"
            title="Обновить профиль"
            disabled={refreshing}
            onClick={onRefresh}
          >
            <RefreshCw className="button-icon cabinet-refresh__icon" aria-hidden="true" />
          </Button>
        </div>
      </div>
      {error !== null && (
        <div className="cabinet-warning" role="alert">
          <p className="cabinet-warning__text">{warning(player, error)}</p>
          <Button variant="secondary" disabled={refreshing} onClick={onRefresh}>
            Повторить
          </Button>
        </div>
      )}
      {player && (
        <div className="cabinet-columns">
          <div className="cabinet-column">
            <dl className="cabinet-facts">
              <div className="cabinet-box">
                <dt className="cabinet-fact__label">
                  <Clock className="cabinet-box__icon" aria-hidden="true" /> Время в игре
                </dt>
                <dd className="cabinet-fact__value">{profile.playtime}</dd>
                {player.statsObservedAt && <dd className="cabinet-hint">{formatStamp(player.statsObservedAt)}</dd>}
              </div>
              <div className="cabinet-box">
                <dt className="cabinet-fact__label">
                  <CalendarDays className="cabinet-box__icon" aria-hidden="true" /> Регистрация
                </dt>
                <dd className="cabinet-fact__value">{profile.joinedAt}</dd>
              </div>
            </dl>
            <div className="cabinet-box">
              <ProfileAbout profile={player} />
              {player.profileObservedAt && (
                <p className="cabinet-hint">Обновлено {formatStamp(player.profileObservedAt)}</p>
              )}
            </div>
          </div>
          <div className="cabinet-column">
            <div className="cabinet-box cabinet-cities">
              <h2 className="cabinet-box__title">
                <Building2 className="cabinet-box__icon" aria-hidden="true" />{" "}
                {cities.length > 1 ? "Мои города" : "Мой город"}
              </h2>
              {linked && player.cityState === "STALE" && (
                <p className="cabinet-stale">Сведения о городе и роли могут быть устаревшими.</p>
              )}
              {cityBlocks ? (
                cities.map((city, index) => {
                  const colour = typeof city.colorRgb === "number" ? city.colorRgb.toString(16).padStart(6, "0") : null;
                  return (
                    <div className="cabinet-city" key={`${city.name}-${index}`}>
                      <strong className="cabinet-city__name">
                        {colour !== null && (
                          <span
                            className="city-swatch"
                            style={{ background: `#${colour}` }}
                            title={`#${colour.toUpperCase()}`}
                          />
                        )}
                        {city.name}
                      </strong>
                      <span className="cabinet-city__role">{roleLabel(city.role)}</span>
                      <dl className="cabinet-city__figures">
                        <div className="cabinet-city__figure">
                          <dt className="cabinet-city__label">Уровень</dt>
                          <dd className="cabinet-city__value">{number(city.level)}</dd>
                        </div>
                        <div className="cabinet-city__figure">
                          <dt className="cabinet-city__label">Жители</dt>
                          <dd className="cabinet-city__value">{number(city.residents)}</dd>
                        </div>
                        <div className="cabinet-city__figure">
                          <dt className="cabinet-city__label">Участки</dt>
                          <dd className="cabinet-city__value">{number(city.plots)}</dd>
                        </div>
                        <div className="cabinet-city__figure">
                          <dt className="cabinet-city__label">Блоки территории</dt>
                          <dd className="cabinet-city__value">{number(city.blocks)}</dd>
                        </div>
                      </dl>
                    </div>
                  );
                })
              ) : (
                <div className="cabinet-city">
                  <strong className="cabinet-city__name">{profile.city}</strong>
                  {linked && player.cityState !== "UNKNOWN" && player.city !== "" && (
                    <span className="cabinet-city__role">{profile.role}</span>
                  )}
                </div>
              )}
              {linked && player.cityObservedAt && (
                <p className="cabinet-hint">Снимок от {formatStamp(player.cityObservedAt)}</p>
              )}
            </div>
            <AccountChanges owner={profile.accountId} player={player} onRefresh={onRefresh} />
          </div>
        </div>
      )}
      <footer className="cabinet-footer">
        <details className="cabinet-details">
          <summary className="cabinet-details__summary">Данные аккаунта</summary>
          <p className="cabinet-details__login">Логин · {profile.id}</p>
          {profile.accountId !== "" && <CopyField label="ID платформы" value={profile.accountId} />}
          {linked && player?.minecraftUuid && <CopyField label="UUID Minecraft" value={player.minecraftUuid} />}
        </details>
        <Button variant="secondary" onClick={onLogout}>
          <LogOut className="button-icon" aria-hidden="true" /> Выйти из аккаунта
        </Button>
      </footer>
    </section>
  );
}
