import { readFileSync } from "node:fs";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

// The messenger's short-link host is one of the product's fixed values; CMake passes the
// configured value, and a plain `npm run build` reads the shipped default from the same file.
function telegramHost(): string {
  if (process.env.QM_TELEGRAM_SHORT_HOST) return process.env.QM_TELEGRAM_SHORT_HOST;
  const shipped = readFileSync(new URL("../config/shipped.cmake", import.meta.url), "utf8");
  const match = /set\(QM_TELEGRAM_SHORT_HOST "([^"]+)"/.exec(shipped);
  if (!match) throw new Error("QM_TELEGRAM_SHORT_HOST is missing from config/shipped.cmake");
  return match[1];
}

export default defineConfig({
  plugins: [react()],
  define: { __QM_TELEGRAM_HOST__: JSON.stringify(telegramHost()) },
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
