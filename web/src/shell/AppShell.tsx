import { useCallback, useLayoutEffect, useMemo, useReducer, useRef, useState, type CSSProperties } from "react";
import { GameApi } from "../game/gameApi";
import { JobDrawer } from "../game/JobDrawer";
import { LaunchBar } from "../game/LaunchBar";
import { useGameJob } from "../game/useGameJob";
import type { GameAction } from "../game/types";
import { APPEARANCE_EVENT, applyAppearance } from "../look/appearance";
import { AboutPage } from "../about/AboutPage";
import { CommunityLinks } from "../about/CommunityLinks";
import { AppearanceModal } from "../look/AppearanceModal";
import { PlayerAvatar } from "../look/PlayerAvatar";
import { WelcomeIntro } from "../look/WelcomeIntro";
import { LoginModal } from "../login/LoginModal";
import { RegistrationModal } from "../login/RegistrationModal";
import { ChangelogDialog } from "../news/ChangelogDialog";
import { NewsPage } from "../news/NewsPage";
import { PlayerCabinet } from "../profile/PlayerCabinet";
import { useProfilePoller } from "../profile/useProfilePoller";
import { SettingsDrawer } from "../settings/SettingsDrawer";
import { TelemetrySurvey } from "../survey/TelemetrySurvey";
import { sessionStore as defaultStore, type SessionStore } from "../session/sessionStore";
import { LauncherUpdatePanel } from "../update/LauncherUpdatePanel";
import { Brand } from "./Brand";
import { GameGlyph, type GlyphName } from "./GameGlyph";
import { GuestPage, heroImage, HomePage } from "./pages";
import { NO_OVERLAYS, overlaysAfter } from "./overlays";
import { playerSummary } from "./playerSummary";
import { useNewsFeed } from "./useNewsFeed";
import { useServerStatus } from "./useServerStatus";
import { useSessionRestore } from "./useSessionRestore";
import { WindowControls } from "./WindowControls";
import { Button } from "../controls/Button";

export { NEWS_UNAVAILABLE } from "./useNewsFeed";
export { SERVER_POLL_HIDDEN_MS, SERVER_POLL_MS } from "./useServerStatus";

export type PageKey = "home" | "news" | "profile" | "about";

const PAGES: { key: PageKey; label: string; announced?: string; glyph: GlyphName }[] = [
  { key: "home", label: "Главная", announced: "Главная страница", glyph: "home" },
  { key: "news", label: "Новости", glyph: "notifications" },
  { key: "profile", label: "Профиль", glyph: "profile" },
  { key: "about", label: "О сервере", glyph: "city" },
];

export const GAME_LOGOUT_FAILED = "Не удалось завершить игровую сессию. Повторите выход.";
export const DEVICE_LOGOUT_FAILED = "Вы вышли локально. Проверьте доверенные устройства в Telegram.";

export function AppShell({ session = defaultStore }: { session?: SessionStore }) {
  const [registeredName, setRegisteredName] = useState("");
  const [userName, setUserName] = useState<string | null>(() => session.getSessionUsername());
  const [signOutMessage, setSignOutMessage] = useState("");
  const [page, setPage] = useState<PageKey>("home");
  const [required, setRequired] = useState(false);
  const [overlays, show] = useReducer(overlaysAfter, NO_OVERLAYS);
  const scrollMemory = useRef(new Map<PageKey, number>());
  const main = useRef<HTMLElement>(null);

  const job = useGameJob();
  const news = useNewsFeed();
  const serverStatus = useServerStatus();
  const signedIn = userName !== null;
  const platformUserId = signedIn ? (session.getPlatformUserId() ?? "") : "";
  const profile = useProfilePoller(platformUserId);

  const signIn = useCallback((name: string, restored = false) => {
    setUserName(name);
    setSignOutMessage("");
    show({ type: "signedIn", restored });
  }, []);
  useSessionRestore(session, (name) => signIn(name, true));

  useLayoutEffect(() => {
    const apply = () => applyAppearance(signedIn ? platformUserId || null : null);
    apply();
    window.addEventListener(APPEARANCE_EVENT, apply);
    return () => window.removeEventListener(APPEARANCE_EVENT, apply);
  }, [signedIn, platformUserId]);

  const navigate = useCallback(
    (next: PageKey) => {
      if (main.current) scrollMemory.current.set(page, main.current.scrollTop);
      setPage(next);
      requestAnimationFrame(() => {
        if (main.current) main.current.scrollTop = scrollMemory.current.get(next) ?? 0;
      });
    },
    [page],
  );

  const launch = useCallback(
    (action: GameAction) => {
      if (!signedIn) {
        show({ type: "open", overlay: "signIn" });
        return;
      }
      if (action === "launch" && required) return;
      void job.run(action);
    },
    [signedIn, required, job],
  );

  const repair = useCallback(() => {
    show({ type: "repair", signedIn });
    if (signedIn) launch("check");
  }, [signedIn, launch]);

  const signOut = useCallback(async () => {
    setSignOutMessage("");
    try {
      await GameApi.logout();
    } catch {
      setSignOutMessage(GAME_LOGOUT_FAILED);
      return;
    }
    try {
      await session.logout();
    } catch {
      setSignOutMessage(DEVICE_LOGOUT_FAILED);
    }
    show({ type: "signedOut" });
    setUserName(null);
    navigate("profile");
  }, [session, navigate]);

  const summary = useMemo(
    () => playerSummary(userName, platformUserId, profile.result, profile.error),
    [userName, platformUserId, profile.result, profile.error],
  );
  const retryLabel = job.lastAction === "check" || required ? "Повторить проверку сборки" : "Повторить запуск";
  const retry = () => launch(required ? "check" : job.lastAction);
  const gameBusy = job.game.state === "STARTING" || job.game.state === "RUNNING";
  const current = PAGES.find((p) => p.key === page)!;

  return (
    <div className="app-shell companion-shell" style={{ "--hero-image": `url("${heroImage}")` } as CSSProperties}>
      {overlays.greeting && signedIn && (
        <WelcomeIntro
          username={profile.result?.profile.username ?? userName}
          skin={summary.skinData}
          onDismiss={() => show({ type: "close", overlay: "greeting" })}
        />
      )}
      <aside className="companion-sidebar">
        <Brand />
        <nav
          className="companion-nav"
          aria-label="Основная навигация"
          style={{ "--active-row": PAGES.indexOf(current) } as CSSProperties}
        >
          {PAGES.map((p) => (
            <Button
              key={p.key}
              type="button"
              className={p.key === page ? "nav-button is-active" : "nav-button"}
              aria-current={p.key === page ? "page" : undefined}
              aria-label={p.announced}
              onClick={() => navigate(p.key)}
            >
              <GameGlyph name={p.glyph} />
              <span className="nav-button__label">{p.label}</span>
            </Button>
          ))}
        </nav>
        <div className="companion-sidebar__bottom">
          <p className="companion-sidebar__caption">Сообщество</p>
          <CommunityLinks />
          <Button
            type="button"
            className="companion-settings"
            onClick={() => show({ type: "open", overlay: "settings" })}
          >
            <GameGlyph name="settings" />
            <span className="nav-button__label">Настройки</span>
          </Button>
          {signedIn && (
            <Button type="button" className="companion-account" onClick={() => navigate("profile")}>
              <span className="companion-account__avatar">
                <PlayerAvatar skin={summary.skinData} initials={summary.initials} />
              </span>
              <span className="companion-account__text">
                <strong className="companion-account__name">{summary.displayName}</strong>
                <span className="companion-account__caption">Профиль QUELMARIN</span>
              </span>
            </Button>
          )}
        </div>
      </aside>
      <header className="titlebar" data-qm-drag-region="">
        <p className="companion-breadcrumb">
          <span className="companion-breadcrumb__root">QUELMARIN /</span>{" "}
          <strong className="companion-breadcrumb__page">{current.label}</strong>
        </p>
        <WindowControls />
      </header>
      <main ref={main} className={page === "home" ? "companion-main" : "companion-main main--inner"}>
        <div className="page-transition" key={page}>
          {page === "home" && (
            <HomePage
              status={serverStatus}
              signedIn={signedIn}
              summary={summary}
              onProfile={() => navigate("profile")}
              onRegister={() => show({ type: "open", overlay: "registration" })}
              news={{
                items: news.items,
                loading: news.loading,
                error: news.error,
                onOpenNews: () => navigate("news"),
                onOpenPost: news.open,
                onRetry: news.retry,
              }}
            />
          )}
          {page === "news" && (
            <NewsPage
              items={news.items}
              loading={news.loading}
              error={news.error}
              onRetry={news.retry}
              onBack={() => navigate("home")}
            />
          )}
          {page === "profile" && (
            <>
              {signOutMessage !== "" && (
                <p className="sign-out-message" role="alert">
                  {signOutMessage}
                </p>
              )}
              {signedIn ? (
                <PlayerCabinet
                  key={platformUserId}
                  profile={summary}
                  serverProfile={profile.result?.profile ?? null}
                  error={profile.error}
                  refreshing={profile.busy}
                  onRefresh={profile.retry}
                  onEdit={() => show({ type: "open", overlay: "appearance" })}
                  onLogout={() => void signOut()}
                />
              ) : (
                <GuestPage onSignIn={() => show({ type: "open", overlay: "signIn" })} />
              )}
            </>
          )}
          {page === "about" && <AboutPage onBack={() => navigate("home")} />}
        </div>
      </main>
      {overlays.job && (
        <JobDrawer
          progress={job.update}
          game={job.game}
          retryLabel={retryLabel}
          onRetry={retry}
          onClose={() => show({ type: "close", overlay: "job" })}
        />
      )}
      <ChangelogDialog post={news.openPost} onClose={news.close} />
      <LaunchBar
        authenticated={signedIn}
        game={job.game}
        update={job.update}
        required={required}
        lastAction={job.lastAction}
        onAction={launch}
        onDetails={() => show({ type: "open", overlay: "job" })}
      >
        <LauncherUpdatePanel onRequired={setRequired} />
      </LaunchBar>
      <LoginModal
        open={overlays.signIn}
        initialUsername={registeredName}
        session={session}
        onClose={() => show({ type: "close", overlay: "signIn" })}
        onSuccess={() => {
          const name = session.getSessionUsername();
          if (name !== null) signIn(name);
        }}
        onRegister={() => show({ type: "switch", to: "registration" })}
      />
      <RegistrationModal
        open={overlays.registration}
        onClose={() => show({ type: "close", overlay: "registration" })}
        onLogin={() => show({ type: "switch", to: "signIn" })}
        onSuccess={(login) => {
          setRegisteredName(login);
          show({ type: "switch", to: "signIn" });
        }}
      />
      <AppearanceModal
        key={platformUserId}
        open={overlays.appearance && signedIn}
        account={platformUserId}
        onClose={() => show({ type: "close", overlay: "appearance" })}
      />
      <TelemetrySurvey enabled={signedIn && !gameBusy} />
      <SettingsDrawer
        open={overlays.settings}
        onClose={() => show({ type: "close", overlay: "settings" })}
        busy={gameBusy}
        onRepair={repair}
      />
    </div>
  );
}
