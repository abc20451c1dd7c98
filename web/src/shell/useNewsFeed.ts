import { useCallback, useEffect, useState } from "react";
import { loadNews, markNewsSeen, type NewsPost } from "../news/newsFeed";

export const NEWS_UNAVAILABLE = "Новости временно недоступны. Игра и вход продолжают работать.";

export interface NewsFeed {
  items: NewsPost[];
  loading: boolean;
  error: string;
  retry: () => void;
  /** The post shown in the post dialog, or null. */
  openPost: NewsPost | null;
  open: (post: NewsPost) => void;
  /** Closes the post dialog; a release post is remembered as seen. */
  close: () => void;
}

/**
 * The feed, loaded once and again on every retry. A failed load keeps the posts of an earlier one
 * and shows the shell's own text; the answer of a load that a newer one replaced is dropped.
 */
export function useNewsFeed(): NewsFeed {
  const [items, setItems] = useState<NewsPost[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState("");
  const [reloads, setReloads] = useState(0);
  const [openPost, setOpenPost] = useState<NewsPost | null>(null);

  useEffect(() => {
    let current = true;
    setLoading(true);
    setError("");
    loadNews()
      .then(
        (posts) => current && setItems(posts),
        () => current && setError(NEWS_UNAVAILABLE),
      )
      .finally(() => current && setLoading(false));
    return () => {
      current = false;
    };
  }, [reloads]);

  const retry = useCallback(() => setReloads((n) => n + 1), []);
  const close = useCallback(() => {
    if (openPost?.releaseVersion) markNewsSeen(openPost.id);
    setOpenPost(null);
  }, [openPost]);

  return { items, loading, error, retry, openPost, open: setOpenPost, close };
}
