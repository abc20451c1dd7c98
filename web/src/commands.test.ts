import { readFileSync } from "node:fs";
import { expect, it } from "vitest";

const read = (path: string) => readFileSync(new URL(path, import.meta.url), "utf8");

it("the page's command map, the bridge document and the core's table name the same commands", () => {
  const page = [...read("./commands.ts").matchAll(/^ {2}(\w+): \{\s*args:/gm)].map((m) => m[1]);
  const core = [...read("../../src/app/commands.cpp").matchAll(/^ {6}\{"(\w+)",/gm)].map((m) => m[1]);
  const documented = [...read("../../docs/bridge.md").matchAll(/^\| `(\w+)` \|/gm)].map((m) => m[1]);
  expect(page.length).toBeGreaterThan(20);
  expect([...page].sort()).toEqual([...core].sort());
  expect([...documented].sort()).toEqual([...core].sort());
});
