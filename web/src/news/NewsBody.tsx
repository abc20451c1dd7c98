import type { NewsPost } from "./newsFeed";

/** A post's text with its line breaks kept, and the photo note. */
export function NewsBody({ post }: { post: NewsPost }) {
  return (
    <>
      <div className="news-body">{post.body === "" ? "Подробности обновления появятся позже." : post.body}</div>
      {post.hasPhoto && (
        <p className="news-note">Пост опубликован с фотографией. Фотография доступна в Telegram-боте.</p>
      )}
    </>
  );
}
