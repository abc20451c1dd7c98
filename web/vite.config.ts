import { readFileSync } from "node:fs";
import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

// The messenger's short-link host and the community links are fixed values of the product; CMake
// passes the configured values, and a plain `npm run build` reads the shipped defaults from the
// same file the core's values come from.
function shipped(name: string): string {
  const given = process.env[name];
  if (given) return given;
  const text = readFileSync(new URL("../config/shipped.cmake", import.meta.url), "utf8");
  const match = new RegExp(`set\\(${name} "([^"]+)"`).exec(text);
  if (!match) throw new Error(`${name} is missing from config/shipped.cmake`);
  return match[1];
}

// WebKitGTK starts a module script some 15 ms later than a classic one, and the page is one
// bundle that imports nothing, so it ships as one classic script (an IIFE, which cannot be split:
// a build that would need a second chunk fails) marked `defer`, which runs it once the document
// is parsed, as a module would run. The core's asset packer puts it inline at the end of the body.
const classicScript: Plugin = {
  name: "qm-classic-script",
  apply: "build",
  enforce: "post",
  transformIndexHtml(html) {
    const tag = /<script type="module" crossorigin src="([^"]+)"><\/script>/g;
    if (html.match(tag)?.length !== 1) throw new Error("expected one module script in index.html");
    return html.replace(tag, '<script defer src="$1"></script>');
  },
};

export default defineConfig({
  plugins: [react(), classicScript],
  define: {
    __QM_TELEGRAM_HOST__: JSON.stringify(shipped("QM_TELEGRAM_SHORT_HOST")),
    __QM_DISCORD_URL__: JSON.stringify(shipped("QM_DISCORD_URL")),
    __QM_TELEGRAM_URL__: JSON.stringify(shipped("QM_TELEGRAM_URL")),
  },
  server: { port: 1420, strictPort: true },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Only the 16 x 16 glyphs become data addresses inside the script; every other picture and
    // font stays a file of the asset store.
    assetsInlineLimit: (file) => file.includes("/assets/glyphs/"),
    modulePreload: { polyfill: false },
    rolldownOptions: { output: { format: "iife" } },
    // One style sheet file linked by the document: split CSS would be injected by the script.
    cssCodeSplit: false,
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
    exclude: ["node_modules", "dist"],
    env: { TZ: "Europe/Moscow" },
    // A test's limit only ends a hung run: the first test of a file also pays for its imports, which
    // takes a long while on a machine loaded many times over. Timers are fake; nothing waits on time.
    testTimeout: 240_000,
    hookTimeout: 240_000,
    reporters: ["default", "./src/test/countReporter.ts"],
  },
});
