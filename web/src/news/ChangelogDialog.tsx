import { useEffect, useRef } from "react";
import { NewsBody } from "./NewsBody";
import { formatDay, postTitle, type NewsPost } from "./newsFeed";
import { Button } from "../controls/Button";

/** One post opened from the home page, in a native modal dialog; Escape goes through `onClose`. */
export function ChangelogDialog({ post, onClose }: { post: NewsPost | null; onClose: () => void }) {
  const dialog = useRef<HTMLDialogElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const close = useRef(onClose);
  useEffect(() => {
    close.current = onClose;
  }, [onClose]);

  useEffect(() => {
    const element = dialog.current;
    if (!element) return;
    if (post && !element.open) {
      element.showModal();
      button.current?.focus();
    } else if (!post && element.open) {
      element.close();
    }
  }, [post]);

  return (
    <dialog
      ref={dialog}
      className="changelog-dialog"
      aria-labelledby="changelog-title"
      onCancel={(event) => {
        event.preventDefault();
        close.current();
      }}
      onClose={() => {
        // A close the page did not ask for (the browser's own) still runs the shell's path.
        if (post) close.current();
      }}
    >
      {post && (
        <>
          <p className="eyebrow">
            {post.releaseVersion ? `Обновление · ${post.releaseVersion}` : "Новости сервера"} ·{" "}
            {formatDay(post.publishedAt)}
          </p>
          <h2 id="changelog-title" className="changelog-dialog__title">
            {postTitle(post)}
          </h2>
          <NewsBody post={post} />
        </>
      )}
      <Button ref={button} type="button" className="news-primary" onClick={() => close.current()}>
        Понятно, закрыть
      </Button>
    </dialog>
  );
}
