import { browserBaseUrl } from "../account/accountClient";
import { isDateString, isUuid } from "../account/checks";
import { call } from "../commands";
import { hasHost } from "../host";
import { NEWS_SEEN_KEY, writeKey } from "../storage";

export interface NewsPost {
  id: string;
  title: string;
  body: string;
  publishedAt: string;
  hasPhoto: boolean;
  releaseVersion: string | null;
}

const INVALID_FEED = "Некорректная лента новостей";
const RELEASE_VERSION = /^\d{1,5}\.\d{1,5}(?:\.\d{1,5}){1,2}(?:-[A-Za-z0-9.-]{1,32})?$/;

/** The feed as it came, or a failure when any post breaks a rule: nothing is repaired or skipped. */
export function validateNews(value: unknown): NewsPost[] {
  if (!Array.isArray(value) || value.length > 50) throw new Error(INVALID_FEED);
  const seen = new Set<string>();
  for (const item of value) {
    const post = (item !== null && typeof item === "object" && !Array.isArray(item) ? item : null) as Record<
      string,
      unknown
    > | null;
    const ok =
      post !== null &&
      isUuid(post.id) &&
      !seen.has(post.id) &&
      typeof post.title === "string" &&
      post.title.length <= 120 &&
      typeof post.body === "string" &&
      post.body.length <= 4000 &&
      isDateString(post.publishedAt) &&
      typeof post.hasPhoto === "boolean" &&
      (post.releaseVersion === null ||
        (typeof post.releaseVersion === "string" && RELEASE_VERSION.test(post.releaseVersion)));
    if (!ok) throw new Error(INVALID_FEED);
    seen.add(post.id as string);
  }
  return value as NewsPost[];
}

export async function loadNews(): Promise<NewsPost[]> {
  if (!hasHost()) browserBaseUrl(); // outside the launcher no backend is configured: always fails
  return validateNews(await call("launcher_news"));
}

/** The title shown for a post: a post may come without one, and every post must stay a named control. */
export function postTitle(post: NewsPost): string {
  return post.title.trim() === "" ? "Без заголовка" : post.title;
}

export function markNewsSeen(id: string): void {
  writeKey(NEWS_SEEN_KEY, id);
}

/** Newest first; posts of the same time keep their feed order. */
export function sortNews(items: NewsPost[]): NewsPost[] {
  return items
    .map((post, index) => ({ post, index, time: Date.parse(post.publishedAt) }))
    .sort((a, b) => b.time - a.time || a.index - b.index)
    .map((entry) => entry.post);
}

export function formatDay(date: string): string {
  return new Date(date).toLocaleDateString("ru-RU", { day: "numeric", month: "long" });
}
