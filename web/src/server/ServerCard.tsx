import { Radio, Users } from "lucide-react";
import type { ServerStatus } from "./serverStatus";

export function ServerCard({ status }: { status: ServerStatus }) {
  const { playersOnline, playersMax, ping } = status;
  const share =
    playersOnline !== null && playersMax ? Math.min(100, Math.max(0, (playersOnline / playersMax) * 100)) : null;
  return (
    <section className="server-card glass-panel" aria-label="Статус сервера">
      <div className="server-card__top">
        <div className="status-heading">
          <span className={`status-light status-light--${status.state}`} aria-hidden="true" />
          <div>
            <p className="eyebrow">Сервер</p>
            <strong className="status-heading__label">{status.label}</strong>
          </div>
        </div>
        <span className="ping">
          <Radio className="server-card__icon" aria-hidden="true" />
          {ping === null ? "—" : `${ping} мс`}
        </span>
      </div>
      <div className="server-card__players">
        <Users className="server-card__icon" aria-hidden="true" />
        {playersOnline === null || playersMax === null ? (
          <span>Игроки: нет данных</span>
        ) : (
          <span>
            <b className="server-card__count">{playersOnline}</b> / {playersMax} игроков
          </span>
        )}
        {share !== null && (
          <span className="capacity" aria-hidden="true">
            <span className="capacity__fill" style={{ width: `${share}%` }} />
          </span>
        )}
      </div>
    </section>
  );
}
