// The style sheet rule's own cases: what it refuses and what it lets pass (node --test, label lint).
import assert from "node:assert/strict";
import { test } from "node:test";
import stylelint from "stylelint";
import config from "../stylelint.config.mjs";

const RULE = "quelmarin/no-type-under-class";

async function refusals(code) {
  const { results } = await stylelint.lint({ code, config, configBasedir: new URL("..", import.meta.url).pathname });
  return results[0].warnings.filter((w) => w.rule === RULE).map((w) => w.text);
}

test("a type selector under a class is refused, with or without :where()", async () => {
  for (const selector of [
    ".block p",
    ".block > p",
    ".block :where(p)",
    ":where(.block) :where(button)",
    ".block > :where(p:not(.eyebrow))",
    ":where(.links button:hover) .tooltip",
    ".block :where(li):hover > :where(svg)",
    ".block p.note",
  ]) {
    const found = await refusals(`${selector} { color: #fff; }`);
    assert.equal(found.length, 1, `${selector} passed`);
  }
});

test("classes, element defaults and types above a class pass", async () => {
  for (const selector of [
    ".block .note",
    ":where(h1, h2, h3)",
    ":where(button:hover, button:focus-visible) > .glyph::after",
    ".block:where(:not(:disabled)):hover",
    ":where(.layer.is-open) .backdrop",
    ":where([data-motion=\"minimal\"]) .intro",
    "p.note",
  ]) {
    assert.deepEqual(await refusals(`${selector} { color: #fff; }`), [], selector);
  }
  assert.deepEqual(await refusals("@keyframes spin { from { opacity: 0; } to { opacity: 1; } }"), []);
});
