import { ArrowUpRight } from "lucide-react";
import { formatDay, postTitle, sortNews, type NewsPost } from "./newsFeed";
import { Button } from "../controls/Button";

export interface HomeNewsProps {
  items: NewsPost[];
  loading: boolean;
  error: string;
  onOpenNews: () => void;
  onOpenPost: (post: NewsPost) => void;
  onRetry: () => void;
}

export function HomeNews({ items, loading, error, onOpenNews, onOpenPost, onRetry }: HomeNewsProps) {
  const newest = sortNews(items).slice(0, 3);
  return (
    <section className="home-news" aria-labelledby="home-news-heading">
      <header className="home-news__header">
        <h2 id="home-news-heading" className="home-news__heading">
          Новости сервера
        </h2>
        <Button type="button" className="text-button" onClick={onOpenNews}>
          Все новости <ArrowUpRight className="button-icon" aria-hidden="true" />
        </Button>
      </header>
      {loading && (
        <p className="home-news__notice" role="status">
          Загружаем новости…
        </p>
      )}
      {error !== "" && (
        <p className="home-news__notice" role="status">
          {error}{" "}
          <Button type="button" className="text-button" onClick={onRetry}>
            Повторить
          </Button>
        </p>
      )}
      {!loading && error === "" && items.length === 0 && <p className="home-news__notice">Публикаций пока нет.</p>}
      {newest.length > 0 && (
        <ul className="home-news__list">
          {newest.map((post) => (
            <li key={post.id} className="home-news__row">
              <time className="home-news__date" dateTime={post.publishedAt}>
                {formatDay(post.publishedAt)}
              </time>
              <span className="home-news__story">
                {/* The title is the button, named by its own text; its area covers the whole row. */}
                <Button className="home-news__title" onClick={() => onOpenPost(post)}>
                  {postTitle(post)}
                </Button>
                <span className="home-news__summary">{post.body.replace(/\s+/g, " ").trim()}</span>
              </span>
              <span className="home-news__release">{post.releaseVersion ? `Версия ${post.releaseVersion}` : ""}</span>
              <ArrowUpRight className="home-news__arrow" aria-hidden="true" />
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
