import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from "react";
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
import { loadNews, markNewsSeen, type NewsPost } from "../news/newsFeed";
import { loadServerStatus, unknownStatus, type ServerStatus } from "../server/serverStatus";
import { sessionStore as defaultStore, type SessionStore } from "../session/sessionStore";
import { LauncherUpdatePanel } from "../update/LauncherUpdatePanel";
import { Brand } from "./Brand";
import { GameGlyph, type GlyphName } from "./GameGlyph";
import { GuestPage, heroImage, HomePage } from "./pages";
import { playerSummary } from "./playerSummary";
import { WindowControls } from "./WindowControls";
import { Button } from "../controls/Button";

export type PageKey = "home" | "news" | "profile" | "about";

const PAGES: { key: PageKey; label: string; announced?: string; glyph: GlyphName }[] = [
  { key: "home", label: "Главная", announced: "Главная страница", glyph: "home" },
  { key: "news", label: "Новости", glyph: "notifications" },
  { key: "profile", label: "Профиль", glyph: "profile" },
  { key: "about", label: "О сервере", glyph: "city" },
];

export const SERVER_POLL_MS = 15_000;
export const SERVER_POLL_HIDDEN_MS = 60_000;
export const NEWS_UNAVAILABLE = "Новости временно недоступны. Игра и вход продолжают работать.";
export const GAME_LOGOUT_FAILED = "Не удалось завершить игровую сессию. Повторите выход.";
export const DEVICE_LOGOUT_FAILED = "Вы вышли локально. Проверьте доверенные устройства в Telegram.";

export function AppShell({ session = defaultStore }: { session?: SessionStore }) {
  const [serverStatus, setServerStatus] = useState<ServerStatus>(() => unknownStatus("Проверяем сервер…"));
  const [registeredName, setRegisteredName] = useState("");
  const [userName, setUserName] = useState<string | null>(() => session.getSessionUsername());
  const [signOutMessage, setSignOutMessage] = useState("");
  const [page, setPage] = useState<PageKey>("home");
  const [required, setRequired] = useState(false);
  const [news, setNews] = useState<NewsPost[]>([]);
  const [newsLoading, setNewsLoading] = useState(true);
  const [newsError, setNewsError] = useState("");
  const [newsReload, setNewsReload] = useState(0);
  const [openPost, setOpenPost] = useState<NewsPost | null>(null);
  const [greeting, setGreeting] = useState(false);
  const [signInOpen, setSignInOpen] = useState(false);
  const [registrationOpen, setRegistrationOpen] = useState(false);
  const [appearanceOpen, setAppearanceOpen] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const [jobOpen, setJobOpen] = useState(false);
  const scrollMemory = useRef(new Map<PageKey, number>());
  const main = useRef<HTMLElement>(null);

  const job = useGameJob();
  const signedIn = userName !== null;
  const platformUserId = signedIn ? (session.getPlatformUserId() ?? "") : "";
  const profile = useProfilePoller(platformUserId);

  useEffect(() => {
    let current = true;
    setNewsLoading(true);
    setNewsError("");
    loadNews().then(
      (items) => current && setNews(items),
      () => current && setNewsError(NEWS_UNAVAILABLE),
    ).finally(() => current && setNewsLoading(false));
    return () => {
      current = false;
    };
  }, [newsReload]);

  useEffect(() => {
    let current = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const poll = async () => {
      const status = await loadServerStatus();
      if (!current) return;
      setServerStatus(status);
      timer = setTimeout(() => void poll(), document.hidden ? SERVER_POLL_HIDDEN_MS : SERVER_POLL_MS);
    };
    void poll();
    return () => {
      current = false;
      clearTimeout(timer);
    };
  }, []);

  const signIn = useCallback((name: string) => {
    setUserName(name);
    setSignOutMessage("");
    setSignInOpen(false);
    setRegistrationOpen(false);
  }, []);

  useEffect(() => {
    let current = true;
    session.restore().then(
      (account) => {
        if (!current || !account) return;
        signIn(account.username);
        setGreeting(true);
      },
      () => {},
    );
    return () => {
      current = false;
    };
  }, [session, signIn]);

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
        setSignInOpen(true);
        return;
      }
      if (action === "launch" && required) return;
      void job.run(action);
    },
    [signedIn, required, job],
  );

  const repair = useCallback(() => {
    setSettingsOpen(false);
    if (!signedIn) {
      setSignInOpen(true);
      return;
    }
    setJobOpen(true);
    launch("check");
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
    setAppearanceOpen(false);
    setUserName(null);
    navigate("profile");
  }, [session, navigate]);

  const summary = useMemo(
    () => playerSummary(userName, platformUserId, profile.result, profile.error),
    [userName, platformUserId, profile.result, profile.error],
  );
  const retryLabel =
    job.lastAction === "check" || required ? "Повторить проверку сборки" : "Повторить запуск";
  const retry = () => launch(required ? "check" : job.lastAction);
  const gameBusy = job.game.state === "STARTING" || job.game.state === "RUNNING";
  const current = PAGES.find((p) => p.key === page)!;

  return (
    <div className="app-shell companion-shell" style={{ "--hero-image": `url("${heroImage}")` } as CSSProperties}>
      {greeting && signedIn && (
        <WelcomeIntro
          username={profile.result?.profile.username ?? userName}
          skin={summary.skinData}
          onDismiss={setGreeting}
        />
      )}
      <aside className="companion-sidebar">
        <Brand />
        <nav aria-label="Основная навигация" style={{ "--active-row": PAGES.indexOf(current) } as CSSProperties}>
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
              <span>{p.label}</span>
            </Button>
          ))}
        </nav>
        <div className="companion-sidebar__bottom">
          <p className="companion-sidebar__caption">Сообщество</p>
          <CommunityLinks />
          <Button type="button" className="companion-settings" onClick={() => setSettingsOpen(true)}>
            <GameGlyph name="settings" />
            <span>Настройки</span>
          </Button>
          {signedIn && (
            <Button type="button" className="companion-account" onClick={() => navigate("profile")}>
              <span className="companion-account__avatar">
                <PlayerAvatar skin={summary.skinData} initials={summary.initials} />
              </span>
              <span>
                <strong>{summary.displayName}</strong>
                <span>Профиль QUELMARIN</span>
              </span>
            </Button>
          )}
        </div>
      </aside>
      <header className="titlebar" data-qm-drag-region="">
        <p className="companion-breadcrumb">
          <span>QUELMARIN /</span> <strong>{current.label}</strong>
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
              onRegister={() => setRegistrationOpen(true)}
              news={{
                items: news,
                loading: newsLoading,
                error: newsError,
                onOpenNews: () => navigate("news"),
                onOpenPost: setOpenPost,
                onRetry: () => setNewsReload((n) => n + 1),
              }}
            />
          )}
          {page === "news" && (
            <NewsPage
              items={news}
              loading={newsLoading}
              error={newsError}
              onRetry={() => setNewsReload((n) => n + 1)}
              onBack={() => navigate("home")}
            />
          )}
          {page === "profile" && (
            <>
              {signOutMessage !== "" && <p role="alert">{signOutMessage}</p>}
              {signedIn ? (
                <PlayerCabinet
                  key={platformUserId}
                  profile={summary}
                  serverProfile={profile.result?.profile ?? null}
                  error={profile.error}
                  refreshing={profile.busy}
                  onRefresh={profile.retry}
                  onEdit={() => setAppearanceOpen(true)}
                  onLogout={() => void signOut()}
                />
              ) : (
                <GuestPage onSignIn={() => setSignInOpen(true)} />
              )}
            </>
          )}
          {page === "about" && <AboutPage onBack={() => navigate("home")} />}
        </div>
      </main>
      {jobOpen && (
        <JobDrawer
          progress={job.update}
          game={job.game}
          retryLabel={retryLabel}
          onRetry={retry}
          onClose={() => setJobOpen(false)}
        />
      )}
      <ChangelogDialog
        post={openPost}
        onClose={() => {
          if (openPost?.releaseVersion) markNewsSeen(openPost.id);
          setOpenPost(null);
        }}
      />
      <LaunchBar
        authenticated={signedIn}
        game={job.game}
        update={job.update}
        required={required}
        lastAction={job.lastAction}
        onAction={launch}
        onDetails={() => setJobOpen(true)}
      >
        <LauncherUpdatePanel onRequired={setRequired} />
      </LaunchBar>
      <LoginModal
        open={signInOpen}
        initialUsername={registeredName}
        session={session}
        onClose={() => setSignInOpen(false)}
        onSuccess={() => {
          const name = session.getSessionUsername();
          if (name !== null) signIn(name);
        }}
        onRegister={() => {
          setSignInOpen(false);
          setRegistrationOpen(true);
        }}
      />
      <RegistrationModal
        open={registrationOpen}
        onClose={() => setRegistrationOpen(false)}
        onLogin={() => {
          setRegistrationOpen(false);
          setSignInOpen(true);
        }}
        onSuccess={(login) => {
          setRegisteredName(login);
          setRegistrationOpen(false);
          setSignInOpen(true);
        }}
      />
      <AppearanceModal
        key={platformUserId}
        open={appearanceOpen && signedIn}
        account={platformUserId}
        onClose={() => setAppearanceOpen(false)}
      />
      <TelemetrySurvey enabled={signedIn && !gameBusy} />
      <SettingsDrawer open={settingsOpen} onClose={() => setSettingsOpen(false)} busy={gameBusy} onRepair={repair} />
    </div>
  );
}
