import { ArrowLeft, RefreshCw } from "lucide-react";
import { useLayoutEffect, useRef, useState } from "react";
import { NewsBody } from "./NewsBody";
import { formatDay, postTitle, sortNews, type NewsPost } from "./newsFeed";
import { Button } from "../controls/Button";

export interface NewsPageProps {
  items: NewsPost[];
  loading: boolean;
  error: string;
  onRetry: () => void;
  onBack: () => void;
}

type Filter = "all" | "releases";

function scroller(): HTMLElement | null {
  return document.querySelector("main");
}

function Meta({ post }: { post: NewsPost }) {
  return (
    <p className="feed-meta">
      <time dateTime={post.publishedAt}>{formatDay(post.publishedAt)}</time>
      {post.releaseVersion && <span className="feed-meta__version">Версия {post.releaseVersion}</span>}
    </p>
  );
}

/** All posts with the release filter, and a reading view for one post. */
export function NewsPage({ items, loading, error, onRetry, onBack }: NewsPageProps) {
  const [filter, setFilter] = useState<Filter>("all");
  const [openId, setOpenId] = useState<string | null>(null);
  const listScroll = useRef(0);
  const returnTo = useRef<string | null>(null);
  const back = useRef<HTMLButtonElement>(null);
  const open = openId === null ? null : (items.find((post) => post.id === openId) ?? null);
  const posts = sortNews(items).filter((post) => filter === "all" || post.releaseVersion !== null);

  useLayoutEffect(() => {
    const main = scroller();
    if (open) {
      if (main) main.scrollTop = 0;
      back.current?.focus({ preventScroll: true });
      return;
    }
    const id = returnTo.current;
    if (id === null) return;
    returnTo.current = null;
    if (main) main.scrollTop = listScroll.current;
    document.querySelector<HTMLElement>(`[data-post="${id}"]`)?.focus({ preventScroll: true });
  }, [open]);

  if (open) {
    return (
      <article className="feed-story server-feed">
        <Button
          ref={back}
          type="button"
          className="feed-back"
          onClick={() => {
            returnTo.current = open.id;
            setOpenId(null);
          }}
        >
          <ArrowLeft className="feed-back__icon" aria-hidden="true" /> Назад к новостям
        </Button>
        <Meta post={open} />
        <h1 className="feed-title">{postTitle(open)}</h1>
        <NewsBody post={open} />
      </article>
    );
  }

  return (
    <section className="server-feed" aria-label="Новости сервера">
      <header className="feed-heading">
        <h1 className="feed-title">Новости</h1>
        <Button type="button" className="feed-back" onClick={onBack}>
          <ArrowLeft className="feed-back__icon" aria-hidden="true" /> На главную
        </Button>
      </header>
      <div className="feed-tools">
        <div className="feed-filters" role="group" aria-label="Фильтр публикаций">
          <Button className="feed-filter" aria-pressed={filter === "all"} onClick={() => setFilter("all")}>
            Все записи
          </Button>
          <Button className="feed-filter" aria-pressed={filter === "releases"} onClick={() => setFilter("releases")}>
            Обновления
          </Button>
        </div>
        <Button
          type="button"
          className="feed-refresh"
          aria-label="Обновить новости"
          title="Обновить новости"
          disabled={loading}
          onClick={onRetry}
        >
          <RefreshCw className="feed-refresh__icon" aria-hidden="true" />
        </Button>
      </div>
      <div className="feed-status">
        {loading ? (
          <p className="feed-status__text" role="status">
            Загружаем публикации…
          </p>
        ) : error !== "" ? (
          <p className="feed-status__text" role="alert">
            {error}{" "}
            <Button type="button" className="feed-back" disabled={loading} onClick={onRetry}>
              Повторить
            </Button>
          </p>
        ) : (
          posts.length === 0 && (
            <p className="feed-status__text">
              {filter === "releases" ? "Обновлений пока нет." : "Публикаций пока нет."}
            </p>
          )
        )}
      </div>
      <div className="feed-posts">
        {posts.map((post) => (
          <article key={post.id} className="feed-post">
            <Meta post={post} />
            <h2 className="feed-post__heading">
              <Button
                className="feed-post__title"
                data-post={post.id}
                onClick={() => {
                  listScroll.current = scroller()?.scrollTop ?? 0;
                  setOpenId(post.id);
                }}
              >
                {postTitle(post)}
              </Button>
            </h2>
            {post.body !== "" && <p className="feed-post__summary">{post.body}</p>}
          </article>
        ))}
      </div>
    </section>
  );
}
