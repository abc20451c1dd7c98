import { ArrowRight, User } from "lucide-react";
import heroImage from "../assets/industrial-city.jpg";
import { PlayerAvatar } from "../look/PlayerAvatar";
import { HomeNews, type HomeNewsProps } from "../news/HomeNews";
import { ServerCard } from "../server/ServerCard";
import type { ServerStatus } from "../server/serverStatus";
import type { PlayerSummary } from "./playerSummary";
import { Button } from "../controls/Button";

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
            <p className="world-cover__line">
              Minecraft 1.21.1 <span aria-hidden="true" className="world-cover__dot" /> Create · Альфа
            </p>
            <h1 className="world-cover__title">QUELMARIN</h1>
          </div>
        </section>
        <div className="world-overview">
          <ServerCard status={status} />
          {signedIn ? (
            <Button type="button" className="world-identity" onClick={onProfile}>
              <PlayerAvatar skin={summary.skinData} initials={summary.initials} />
              <span className="world-identity__text">
                <strong className="world-identity__name">{summary.displayName}</strong>
                <span className="world-identity__city">{summary.city}</span>
              </span>
              <ArrowRight className="world-identity__arrow" aria-hidden="true" />
            </Button>
          ) : (
            <Button type="button" className="text-button register-link" onClick={onRegister}>
              Создать аккаунт <ArrowRight className="button-icon" aria-hidden="true" />
            </Button>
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
      <User className="companion-guest__icon" aria-hidden="true" />
      <h1>Личный кабинет</h1>
      <p className="companion-guest__text">Войдите, чтобы увидеть своего персонажа, города и игровую статистику.</p>
      <Button type="button" className="login-submit" onClick={onSignIn}>
        Войти в аккаунт
      </Button>
    </section>
  );
}
