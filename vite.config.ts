/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { fileURLToPath } from "node:url";

const root = fileURLToPath(new URL("./page", import.meta.url));
const env = process.env;

// The build-time record the page reads its server addresses from (page/shared/config).
const buildRecord = {
  MODE: env.OLVA_MODE ?? "production",
  BUILD_HTTP_BASE: env.OLVA_BUILD_HTTP_BASE ?? "",
  BUILD_WS_URL: env.OLVA_BUILD_WS_URL ?? "",
  DEFAULT_HTTP_BASE: env.OLVA_DEFAULT_HTTP_BASE ?? "https://olva.chat",
};

export default defineConfig({
  root,
  base: "/",
  plugins: [react()],
  define: { __OLVA_BUILD__: JSON.stringify(buildRecord) },
  resolve: {
    alias: { "@velmo": fileURLToPath(new URL("./velmo/js", import.meta.url)) },
  },
  build: {
    outDir: env.OLVA_DIST_DIR || fileURLToPath(new URL("./dist", import.meta.url)),
    emptyOutDir: true,
    manifest: true,
    assetsInlineLimit: 0,
    target: "es2022",
  },
  test: {
    root: fileURLToPath(new URL(".", import.meta.url)),
    include: ["page/**/*.test.{ts,tsx}", "velmo/js/**/*.test.ts"],
    environment: "jsdom",
    setupFiles: [],
    // Generous: many files start a real server at once, and each registration hashes a password.
    testTimeout: 30000,
    hookTimeout: 60000,
  },
});
