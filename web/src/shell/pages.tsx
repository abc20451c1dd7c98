import { ArrowLeft, ArrowRight, LogOut, User } from "lucide-react";
import heroImage from "../assets/industrial-city.jpg";
import { HomeNews, type HomeNewsProps } from "../news/HomeNews";
import { ServerCard } from "../server/ServerCard";
import type { ServerStatus } from "../server/serverStatus";
import type { PlayerSummary } from "./playerSummary";

export { heroImage };

export interface HomePageProps {
  status: ServerStatus;
  signedIn: boolean;
  summary: PlayerSummary;
  onProfile: () => void;
  onRegister: () => void;
  news: HomeNewsProps;
}

export function HomePage({ status, signedIn, summary, onProfile, onRegister, news }: HomePageProps) {
  return (
    <div className="world-home">
      <div className="world-home__columns">
        <section className="world-cover">
          <div className="world-cover__copy">
            <p>
              Minecraft 1.21.1 <span aria-hidden="true" className="world-cover__dot" /> Create · Альфа
            </p>
            <h1>QUELMARIN</h1>
          </div>
        </section>
        <div className="world-overview">
          <ServerCard status={status} />
          {signedIn ? (
            <button type="button" className="world-identity" onClick={onProfile}>
              <span className="player-avatar" aria-label="Аватар игрока" role="img">
                {summary.initials}
              </span>
              <span>
                <strong>{summary.displayName}</strong>
                <span>{summary.city}</span>
              </span>
              <ArrowRight aria-hidden="true" />
            </button>
          ) : (
            <button type="button" className="text-button register-link" onClick={onRegister}>
              Создать аккаунт <ArrowRight aria-hidden="true" />
            </button>
          )}
        </div>
      </div>
      <HomeNews {...news} />
    </div>
  );
}

export function GuestPage({ onSignIn }: { onSignIn: () => void }) {
  return (
    <section className="companion-guest">
      <User aria-hidden="true" />
      <h1>Личный кабинет</h1>
      <p>Войдите, чтобы увидеть своего персонажа, города и игровую статистику.</p>
      <button type="button" className="login-submit" onClick={onSignIn}>
        Войти в аккаунт
      </button>
    </section>
  );
}

/** The player cabinet's frame: the profile, its facts and changes arrive with the profile poll. */
export function CabinetFrame({ summary, onSignOut }: { summary: PlayerSummary; onSignOut: () => void }) {
  return (
    <section className="player-cabinet">
      <h1 className="cabinet-name">{summary.displayName}</h1>
      <button type="button" onClick={onSignOut}>
        <LogOut aria-hidden="true" /> Выйти из аккаунта
      </button>
    </section>
  );
}

/** The news page's frame: the full feed with its filter and reading view comes later. */
export function NewsFrame({ onBack }: { onBack: () => void }) {
  return (
    <section className="server-feed" aria-label="Новости сервера">
      <header className="feed-heading">
        <h1>Новости</h1>
        <button type="button" className="feed-back" onClick={onBack}>
          <ArrowLeft aria-hidden="true" /> На главную
        </button>
      </header>
    </section>
  );
}

/** The about page's frame. */
export function AboutFrame({ onBack }: { onBack: () => void }) {
  return (
    <section className="about-page">
      <button type="button" className="feed-back" onClick={onBack}>
        <ArrowLeft aria-hidden="true" /> На главную
      </button>
    </section>
  );
}
