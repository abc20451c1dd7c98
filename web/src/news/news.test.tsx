import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ChangelogDialog } from "./ChangelogDialog";
import { HomeNews } from "./HomeNews";
import { NewsPage } from "./NewsPage";
import { sortNews, validateNews, type NewsPost } from "./newsFeed";

const post = (n: number, fields: Partial<NewsPost> = {}): NewsPost => ({
  id: `00000000-0000-4000-8000-${String(n).padStart(12, "0")}`,
  title: `Пост ${n}`,
  body: `Текст ${n}`,
  publishedAt: `2026-12-${String(10 + (n % 10)).padStart(2, "0")}T10:00:00Z`,
  hasPhoto: false,
  releaseVersion: null,
  ...fields,
});

function verdict(value: unknown): string {
  try {
    validateNews(value);
    return "pass";
  } catch (error) {
    return (error as Error).message;
  }
}

describe("validateNews", () => {
  const bad = "Некорректная лента новостей";
  const without = (key: keyof NewsPost) => {
    const copy: Record<string, unknown> = { ...post(1) };
    delete copy[key];
    return copy;
  };
  it.each<[string, unknown, string]>([
    ["50 posts", Array.from({ length: 50 }, (_, i) => post(i)), "pass"],
    ["51 posts", Array.from({ length: 51 }, (_, i) => post(i)), bad],
    ["a title of 120", [post(1, { title: "т".repeat(120) })], "pass"],
    ["a title of 121", [post(1, { title: "т".repeat(121) })], bad],
    ["a body of 4,000", [post(1, { body: "т".repeat(4000) })], "pass"],
    ["a body of 4,001", [post(1, { body: "т".repeat(4001) })], bad],
    ["a duplicate id", [post(1), post(1)], bad],
    ["an id that is no UUID", [post(1, { id: "post-1" })], bad],
    ["hasPhoto as text", [{ ...post(1), hasPhoto: "true" }], bad],
    ["no releaseVersion", [without("releaseVersion")], bad],
    ...["1.2.3", "10.0.0.1", "1.2.3-beta.1"].map((v): [string, unknown, string] => [
      `version ${v}`,
      [post(1, { releaseVersion: v })],
      "pass",
    ]),
    ...["1.2", "1.2.3.4.5", "v1.2.3", "123456.1.1", "1.2.3-"].map((v): [string, unknown, string] => [
      `version ${v}`,
      [post(1, { releaseVersion: v })],
      bad,
    ]),
  ])("%s", (_case, feed, expected) => {
    expect(verdict(feed)).toBe(expected);
  });

  it("gives back the same objects, and equal times keep the feed's order", () => {
    const feed = [post(1), post(2, { publishedAt: post(1).publishedAt }), post(3)];
    expect(validateNews(feed)).toBe(feed);
    expect(sortNews(feed).map((p) => p.id)).toEqual([feed[2].id, feed[0].id, feed[1].id]);
  });
});

describe("the views", () => {
  const noop = () => {};

  it("an empty feed reads the same on both pages; the release filter has its own text", () => {
    render(<HomeNews items={[]} loading={false} error="" onOpenNews={noop} onOpenPost={noop} onRetry={noop} />);
    expect(screen.getByText("Публикаций пока нет.")).toBeTruthy();
    render(<NewsPage items={[post(1)]} loading={false} error="" onRetry={noop} onBack={noop} />);
    fireEvent.click(screen.getByRole("button", { name: "Обновления" }));
    expect(screen.getByText("Обновлений пока нет.")).toBeTruthy();
  });

  it("the home list shows the three newest with the body on one line", () => {
    const items = [post(1), post(2, { body: "Первая\n\n  строка  " }), post(3), post(4)];
    render(<HomeNews items={items} loading={false} error="" onOpenNews={noop} onOpenPost={noop} onRetry={noop} />);
    const titles = screen.getAllByRole("button", { name: /Пост/ }).map((b) => b.textContent);
    expect(titles).toEqual(["Пост 4", "Пост 3", "Пост 2"]);
    expect(screen.getByText("Первая строка")).toBeTruthy();
  });

  it("after a failed reload the old posts stay under the error line", () => {
    render(
      <NewsPage items={[post(1)]} loading={false} error="Новости временно недоступны." onRetry={noop} onBack={noop} />,
    );
    expect(screen.getByRole("alert").textContent).toContain("Новости временно недоступны.");
    expect(screen.getByRole("button", { name: "Пост 1" })).toBeTruthy();
  });

  it("an empty body shows no line in the list and the fixed text in the reading view", () => {
    render(
      <NewsPage
        items={[post(1, { body: "", hasPhoto: true })]}
        loading={false}
        error=""
        onRetry={noop}
        onBack={noop}
      />,
    );
    expect([...document.querySelectorAll(".feed-post > p")].map((p) => p.className)).toEqual(["feed-meta"]);
    fireEvent.click(screen.getByRole("button", { name: "Пост 1" }));
    expect(screen.getByText("Подробности обновления появятся позже.")).toBeTruthy();
    expect(screen.getByText("Пост опубликован с фотографией. Фотография доступна в Telegram-боте.")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Назад к новостям" }));
    expect(document.activeElement?.textContent).toBe("Пост 1");
  });
});

describe("a post without a title", () => {
  const untitled = post(5, { title: "" });
  const noop = () => {};

  it("is a named, visible button on the home page and opens with that name", () => {
    const onOpenPost = vi.fn();
    render(
      <HomeNews items={[untitled]} loading={false} error="" onOpenNews={noop} onOpenPost={onOpenPost} onRetry={noop} />,
    );
    fireEvent.click(screen.getByRole("button", { name: "Без заголовка" }));
    expect(onOpenPost).toHaveBeenCalledWith(untitled);
  });

  it("is named in the news list, in the reading view and in the post dialog", () => {
    HTMLDialogElement.prototype.showModal = function (this: HTMLDialogElement) {
      this.setAttribute("open", "");
    };
    render(<NewsPage items={[untitled]} loading={false} error="" onRetry={noop} onBack={noop} />);
    fireEvent.click(screen.getByRole("button", { name: "Без заголовка" }));
    expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("Без заголовка");
    cleanup();
    render(<ChangelogDialog post={untitled} onClose={noop} />);
    expect(document.getElementById("changelog-title")?.textContent).toBe("Без заголовка");
  });
});

describe("the post dialog", () => {
  it.each([
    ["a release post", "1.2.3"],
    ["an ordinary post", null],
  ])("Escape on %s goes through onClose, the shell's closing path", (_case, version) => {
    HTMLDialogElement.prototype.showModal = function (this: HTMLDialogElement) {
      this.setAttribute("open", "");
    };
    HTMLDialogElement.prototype.close = function (this: HTMLDialogElement) {
      this.removeAttribute("open");
    };
    const onClose = vi.fn();
    render(<ChangelogDialog post={post(7, { releaseVersion: version })} onClose={onClose} />);
    expect(
      screen.getByText(version ? `Обновление · ${version} · 17 декабря` : "Новости сервера · 17 декабря"),
    ).toBeTruthy();
    const cancel = new Event("cancel", { cancelable: true });
    document.querySelector("dialog")!.dispatchEvent(cancel);
    expect(cancel.defaultPrevented).toBe(true);
    expect(onClose).toHaveBeenCalledTimes(1);
  });
});
