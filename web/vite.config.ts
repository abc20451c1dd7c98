import { readFileSync } from "node:fs";
import react from "@vitejs/plugin-react";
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

export default defineConfig({
  plugins: [react()],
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
  },
  test: {
    environment: "jsdom",
    globals: true,
    setupFiles: ["src/test/setup.ts"],
    include: ["src/**/*.test.{ts,tsx}"],
    exclude: ["node_modules", "dist"],
    env: { TZ: "Europe/Moscow" },
    reporters: ["default", "./src/test/countReporter.ts"],
  },
});
