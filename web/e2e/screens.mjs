// Checks of one screen in the browser: layout at the current window size (every text inside its
// own box, the boxes around it that clip or scroll and the window, cut only with an ellipsis, never
// wrapped where the design keeps one line; square emblems and avatars; scrolling where content is
// taller than its box, and never sideways), locked controls that keep their look under the
// pointer, the focus ring of every control reached by Tab, and axe-core.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { shoot } from "./harness.mjs";

const axeSource = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

/** The smallest, a common and a large window; axe runs and the screenshot is taken at the second. */
export const SIZES = [
  { width: 980, height: 700 },
  { width: 1280, height: 720 },
  { width: 1920, height: 1080 },
];
export const SHOT_SIZE = SIZES[1];

/** Resolves once the fonts are in and two frames have been drawn: the page shows what it holds. */
function settled(page) {
  return page.evaluate(() => document.fonts.ready.then(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)))));
}

/**
 * A check of the screen as it stands, at every size: layout, contrast, the looks in `look` (a table
 * of [selector, property, value]), the widths in `widths` ({selector: px}) and the elements in
 * `shown` that must show, then at SHOT_SIZE axe and a screenshot named `name`, the controls in
 * `still` that must keep their look under the pointer, and last the focus ring unless `focus` is
 * false. Faults are pushed onto `faults` as readable lines; the window gets its size back at the end.
 */
export function screenChecker(page, faults) {
  const settle = () => settled(page);
  return async (name, { root, focus = true, look = [], widths = {}, shown = [], still = [] } = {}) => {
    const before = page.viewportSize();
    for (const size of SIZES) {
      await page.setViewportSize(size);
      await settle();
      const at = `${name} at ${size.width}`;
      for (const fault of await layoutFaults(page, root)) faults.push(`${at}: ${fault}`);
      for (const fault of await contrastFaults(page, root)) faults.push(`${at}: ${fault}`);
      for (const fault of await lookFaults(page, look)) faults.push(`${at}: ${fault}`);
      for (const fault of await shownFaults(page, shown)) faults.push(`${at}: ${fault}`);
      for (const [selector, width] of Object.entries(widths)) {
        const actual = await page.locator(selector).evaluate((el) => el.getBoundingClientRect().width);
        if (Math.abs(actual - width) > 0.5) faults.push(`${at}: ${selector} is ${actual} px wide, not ${width}`);
      }
      // axe judges the document's structure and names, which do not change with the window's size;
      // it runs once per screen to keep the run short.
      if (size === SHOT_SIZE) {
        for (const fault of await axeFaults(page)) faults.push(`${at}: axe ${fault}`);
        await shoot(page, name);
        for (const fault of await stillFaults(page, still)) faults.push(`${at}: ${fault}`);
      }
    }
    await page.setViewportSize(before);
    await settle();
    if (focus) for (const fault of await focusRingFaults(page)) faults.push(`${name}: ${fault}`);
  };
}

/** Layout faults inside `rootSelector` (the whole shell when omitted), as readable lines. */
export function layoutFaults(page, rootSelector = ".companion-shell") {
  return page.evaluate((rootSelector) => {
    const faults = [];
    const root = document.querySelector(rootSelector);
    if (!root) return [`no ${rootSelector}`];
    const visible = (el) => {
      const style = getComputedStyle(el);
      const rect = el.getBoundingClientRect();
      return style.display !== "none" && style.visibility !== "hidden" && rect.width > 0 && rect.height > 0 && !el.closest("[inert]");
    };
    const name = (el) => `${el.tagName.toLowerCase()}.${[...el.classList].join(".")} "${(el.textContent ?? "").trim().slice(0, 40)}"`;
    if (document.documentElement.scrollWidth > innerWidth) faults.push(`page wider than the window: ${document.documentElement.scrollWidth}`);

    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const text = node.textContent.trim();
      const el = node.parentElement;
      if (!text || !el || !visible(el) || el.closest(".visually-hidden")) continue;
      const range = document.createRange();
      range.selectNodeContents(node);
      const rects = [...range.getClientRects()].filter((r) => r.width > 0);
      if (rects.length === 0) continue;
      // A text inside a button or a caption is one line in this design; paragraphs may wrap.
      const oneLine = el.closest("button, .eyebrow, .companion-breadcrumb, .companion-sidebar__caption, label > span, .setting-label > strong");
      // The home identity card's caption ("Ожидает первого входа") and the sidebar account's
      // subtitle may take a second line.
      const longForm = el.closest(".feed-post h2, .survey-choices, .news-body, .mod-description small, .change-form, .modal p, .world-identity > span > span, .companion-account__caption");
      const lines = new Set(rects.map((r) => Math.round(r.top))).size;
      if (oneLine && !longForm && lines > 1) faults.push(`wraps: ${name(el)}`);
      const box = rects.reduce((a, r) => ({ left: Math.min(a.left, r.left), right: Math.max(a.right, r.right), top: Math.min(a.top, r.top), bottom: Math.max(a.bottom, r.bottom) }), { left: Infinity, right: -Infinity, top: Infinity, bottom: -Infinity });
      // The box the text is laid out in: its nearest element that is not an inline run. A text may
      // leave it only where the box cuts it by design: sideways with an ellipsis, downwards after
      // its last clamped line. Up and down only a box that clips counts: a glyph may stand over a
      // tight line height.
      let holder = el;
      while (holder.parentElement && ["inline", "contents"].includes(getComputedStyle(holder).display)) holder = holder.parentElement;
      const style = getComputedStyle(holder);
      const held = holder.getBoundingClientRect();
      const clips = style.overflowX !== "visible" || style.overflowY !== "visible";
      const ellipsis = clips && style.textOverflow === "ellipsis";
      const clamped = clips && style.webkitLineClamp !== "none";
      const cut = ellipsis || clamped;
      const sideways = !ellipsis && (box.left < held.left - 1 || box.right > held.right + 1);
      const endways = clips && !clamped && (box.top < held.top - 1 || box.bottom > held.bottom + 1);
      if (sideways || endways) {
        const how = clips ? (sideways ? "cut across" : "cut off") : "runs out of its box";
        faults.push(`${how}: ${name(el)}${holder === el ? "" : ` in ${name(holder)}`}`);
        continue;
      }
      // What shows of it (the box, where the text is cut) stays inside the window and inside every
      // box around it that clips or scrolls: sideways always, and up and down up to the first box
      // that scrolls, beyond which the rest is reached by scrolling.
      const shown = cut ? held : { left: Math.min(box.left, held.left), right: Math.max(box.right, held.right), top: box.top, bottom: box.bottom };
      if (shown.left < -1 || shown.right > innerWidth + 1) {
        faults.push(`leaves the window: ${name(el)}`);
        continue;
      }
      let scrolled = false;
      for (let clip = holder.parentElement; clip && clip !== document.documentElement; clip = clip.parentElement) {
        const around = getComputedStyle(clip);
        if (around.overflowX === "visible" && around.overflowY === "visible") continue;
        const rect = clip.getBoundingClientRect();
        if (shown.left < rect.left - 1 || shown.right > rect.right + 1) {
          faults.push(`cut across: ${name(el)} in ${name(clip)}`);
          break;
        }
        scrolled ||= ["auto", "scroll"].includes(around.overflowY);
        if (!scrolled && (shown.top < rect.top - 1 || shown.bottom > rect.bottom + 1)) {
          faults.push(`cut off: ${name(el)} in ${name(clip)}`);
          break;
        }
      }
    }
    for (const el of root.querySelectorAll(".login-emblem, .player-avatar, .team-card__icon")) {
      if (!visible(el)) continue;
      const r = el.getBoundingClientRect();
      if (Math.abs(r.width - r.height) > 0.5) faults.push(`not square: ${name(el)} ${r.width}x${r.height}`);
    }
    // A box whose content is taller than itself must scroll (unless it clamps its lines), and
    // nothing in this design scrolls sideways.
    for (const el of root.querySelectorAll("*")) {
      if (!visible(el)) continue;
      const style = getComputedStyle(el);
      if (el.scrollHeight > el.clientHeight + 1 && style.overflowY === "hidden" && style.webkitLineClamp === "none" && el.clientHeight > 0 && !el.matches(".visually-hidden, .capacity, .update-meter, .player-avatar, .modal-layer, .companion-shell")) {
        faults.push(`taller than its box without a scroll: ${name(el)}`);
      }
      if (["auto", "scroll"].includes(style.overflowX) && el.scrollWidth > el.clientWidth + 1) faults.push(`scrolls sideways: ${name(el)}`);
    }
    return faults;
  }, rootSelector);
}

/** Presses Tab through the screen; every control reached must show its focus ring. */
export async function focusRingFaults(page, presses = 60) {
  const faults = [];
  const seen = new Set();
  for (let i = 0; i < presses; i++) {
    await page.keyboard.press("Tab");
    const focus = await page.evaluate(() => {
      const el = document.activeElement;
      if (!el || el === document.body) return null;
      const style = getComputedStyle(el);
      const id = el.outerHTML.slice(0, 120);
      const ring = style.outlineStyle !== "none" && parseFloat(style.outlineWidth) >= 2;
      return { id, ring, label: `${el.tagName.toLowerCase()} "${(el.getAttribute("aria-label") ?? el.textContent ?? "").trim().slice(0, 40)}"` };
    });
    if (!focus) continue;
    if (seen.has(focus.id)) break;
    seen.add(focus.id);
    if (!focus.ring) faults.push(`no focus ring: ${focus.label}`);
  }
  assert.ok(seen.size > 0, "Tab reached no control");
  return faults;
}

/** Serious and critical axe-core findings on the page as it stands. */
export async function axeFaults(page) {
  // axe-core is half a megabyte of script: load it once per document.
  if (!(await page.evaluate(() => "axe" in window))) await page.evaluate(axeSource);
  const results = await page.evaluate(() =>
    window.axe.run(document, { runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"] } }),
  );
  return results.violations
    .filter((v) => v.impact === "serious" || v.impact === "critical")
    .map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).slice(0, 4).join(", ")}`);
}

/**
 * Every visible text inside `rootSelector` against its real background (WCAG AA: 4.5:1, or 3:1 for
 * text of at least 24 px, or 18.66 px bold). The background is resolved through the ancestors: their
 * background colours are laid over each other from the first opaque one up, and the text's colour
 * over that. A text over a picture or a gradient has no single background and is left out, and so is
 * the text of a disabled control, which the guidelines exempt.
 */
export function contrastFaults(page, rootSelector = ".companion-shell") {
  return page.evaluate((rootSelector) => {
    const root = document.querySelector(rootSelector);
    if (!root) return [`no ${rootSelector}`];
    const canvas = document.createElement("canvas");
    canvas.width = canvas.height = 1;
    const paint = canvas.getContext("2d", { willReadFrequently: true });
    // Any CSS colour (rgb, color-mix, named) as sRGB bytes and an alpha from 0 to 1.
    const rgba = (css) => {
      paint.clearRect(0, 0, 1, 1);
      paint.fillStyle = "#0000";
      paint.fillStyle = css;
      paint.fillRect(0, 0, 1, 1);
      const [r, g, b, a] = paint.getImageData(0, 0, 1, 1).data;
      return [r, g, b, a / 255];
    };
    const over = (top, bottom) => [0, 1, 2].map((i) => top[i] * top[3] + bottom[i] * (1 - top[3])).concat(1);
    const luminance = (c) => {
      const [r, g, b] = c.slice(0, 3).map((v) => {
        const s = v / 255;
        return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
      });
      return 0.2126 * r + 0.7152 * g + 0.0722 * b;
    };
    const hex = (c) => "#" + c.slice(0, 3).map((v) => Math.round(v).toString(16).padStart(2, "0")).join("");
    const visible = (el) => {
      const style = getComputedStyle(el);
      const rect = el.getBoundingClientRect();
      return style.visibility !== "hidden" && rect.width > 0 && rect.height > 0 && !el.closest("[inert], .visually-hidden");
    };
    // The background behind `el`, or null when a picture or a gradient lies under the text.
    const background = (el) => {
      const layers = [];
      let opacity = 1;
      for (let node = el; node; node = node.parentElement) {
        const style = getComputedStyle(node);
        opacity *= parseFloat(style.opacity);
        if (style.backgroundImage !== "none") return null;
        const colour = rgba(style.backgroundColor);
        if (colour[3] > 0) layers.push(colour);
        if (colour[3] >= 1) return { colour: layers.reverse().reduce((below, top) => over(top, below)), opacity };
      }
      return { colour: layers.reverse().reduce((below, top) => over(top, below), rgba(getComputedStyle(document.body).backgroundColor)), opacity };
    };
    const faults = [];
    const seen = new Set();
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const el = node.parentElement;
      if (!el || seen.has(el) || !node.textContent.trim() || !visible(el)) continue;
      seen.add(el);
      if (el.closest(":disabled, [aria-disabled='true'], [hidden]")) continue;
      const behind = background(el);
      if (!behind || behind.opacity === 0) continue;
      const style = getComputedStyle(el);
      const text = rgba(style.color);
      text[3] *= behind.opacity;
      const shown = over(text, behind.colour);
      const [light, dark] = [luminance(shown), luminance(behind.colour)].sort((a, b) => b - a);
      const ratio = (light + 0.05) / (dark + 0.05);
      const size = parseFloat(style.fontSize);
      const large = size >= 24 || (size >= 18.66 && parseInt(style.fontWeight, 10) >= 700);
      if (ratio < (large ? 3 : 4.5)) {
        const name = `${el.tagName.toLowerCase()}${[...el.classList].map((c) => "." + c).join("")}`;
        faults.push(`contrast ${ratio.toFixed(2)}:1 (${hex(shown)} on ${hex(behind.colour)}): ${name} "${node.textContent.trim().slice(0, 40)}"`);
      }
    }
    return faults;
  }, rootSelector);
}

/** Computed looks that a screen must show, from a table of [selector, property, value]. */
export function lookFaults(page, table) {
  return page.evaluate((table) => {
    const faults = [];
    for (const [selector, property, value] of table) {
      const el = document.querySelector(selector);
      if (!el) {
        faults.push(`look: no ${selector}`);
        continue;
      }
      const actual = getComputedStyle(el).getPropertyValue(property);
      if (actual !== value) faults.push(`look: ${selector} ${property} is ${actual}, not ${value}`);
    }
    return faults;
  }, table);
}

/** The elements of `selectors` that do not show: missing, hidden, see-through or of no size. */
export function shownFaults(page, selectors) {
  return page.evaluate(
    (selectors) =>
      selectors.flatMap((selector) => {
        const el = document.querySelector(selector);
        if (!el) return [`not shown: no ${selector}`];
        const rect = el.getBoundingClientRect();
        const shows = el.checkVisibility({ opacityProperty: true, visibilityProperty: true }) && rect.width > 0 && rect.height > 0;
        return shows ? [] : [`not shown: ${selector}`];
      }),
    selectors,
  );
}

/**
 * The visible controls of `selectors` whose look changes while the pointer rests on them, as
 * readable lines: a locked control must not answer the pointer as if it could be used.
 */
export async function stillFaults(page, selectors) {
  const faults = [];
  const look = (el) => {
    const style = getComputedStyle(el);
    const properties = ["color", "background-color", "border-color", "opacity", "box-shadow", "text-decoration-line", "transform", "filter"];
    return Object.fromEntries(properties.map((property) => [property, style.getPropertyValue(property)]));
  };
  for (const selector of selectors) {
    const controls = page.locator(selector);
    const count = await controls.count();
    if (count === 0) faults.push(`still: no ${selector}`);
    for (let i = 0; i < count; i++) {
      const control = controls.nth(i);
      if (!(await control.isVisible())) continue;
      await control.scrollIntoViewIfNeeded();
      const before = await control.evaluate(look);
      const box = await control.boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await settled(page);
      const after = await control.evaluate(look);
      await page.mouse.move(0, 0);
      const changed = Object.keys(before).filter((property) => before[property] !== after[property]);
      const label = await control.evaluate((el) => `${el.tagName.toLowerCase()} "${(el.getAttribute("aria-label") ?? el.textContent ?? "").trim().slice(0, 40)}"`);
      for (const property of changed) faults.push(`changes under the pointer: ${label} ${property} ${before[property]} → ${after[property]}`);
    }
  }
  await settled(page);
  return faults;
}

/** Text fields inside `rootSelector` that are not empty, by their labels. */
export function filledFields(page, rootSelector) {
  return page.evaluate((rootSelector) => {
    const root = document.querySelector(rootSelector);
    if (!root) return [`no ${rootSelector}`];
    return [...root.querySelectorAll("input:not([type=checkbox]):not([type=radio]), textarea")]
      .filter((input) => input.value !== "")
      .map((input) => `${input.labels?.[0]?.textContent?.trim() || input.placeholder || input.name} holds "${input.value}"`);
  }, rootSelector);
}
