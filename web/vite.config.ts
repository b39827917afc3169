import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import vue from "@vitejs/plugin-vue";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The interface fonts ship with their licence texts.
function fontLicences(): Plugin {
  const families = ["inter", "ibm-plex-mono", "unbounded"];
  return {
    name: "font-licences",
    apply: "build",
    generateBundle() {
      for (const family of families) {
        this.emitFile({
          type: "asset",
          fileName: `fonts/${family}/OFL.txt`,
          source: readFileSync(here(`node_modules/@fontsource/${family}/LICENSE`)),
        });
      }
    },
  };
}

// The build's version (the one the native side is built with), short commit id and date.
function buildInfo(): Plugin {
  const id = "virtual:build-info";
  return {
    name: "build-info",
    resolveId: (source) => (source === id ? "\0" + id : undefined),
    load(resolved) {
      if (resolved !== "\0" + id) return undefined;
      const { version } = JSON.parse(readFileSync(here("../config/app.json"), "utf8"));
      let commit = "";
      try {
        commit = execFileSync("git", ["rev-parse", "--short", "HEAD"], { cwd: here("."), encoding: "utf8" }).trim();
      } catch {
        // a source tree without its history
      }
      const epoch = Number(process.env.SOURCE_DATE_EPOCH);
      const date = (Number.isFinite(epoch) && epoch > 0 ? new Date(epoch * 1000) : new Date()).toISOString().slice(0, 10);
      return `export const buildInfo = ${JSON.stringify({ version, commit, date })};`;
    },
  };
}

// The audio worklets and the analysis worker are served under fixed names beside the page.
const fixedEntries: Record<string, string> = {
  "meter-worklet": here("src/audio/worklets/meter-worklet.ts"),
  "tap-worklet": here("src/audio/worklets/tap-worklet.ts"),
  "analysis-worker": here("src/audio/worklets/analysis-worker.ts"),
};

export default defineConfig({
  plugins: [vue(), fontLicences(), buildInfo()],
  build: {
    // The shell embeds the build from the folder the native build names.
    outDir: process.env.DUBDESK_WEB_DIST ?? "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      input: { index: here("index.html"), ...fixedEntries },
      output: {
        entryFileNames: (chunk) => (chunk.name in fixedEntries ? "[name].js" : "assets/[name]-[hash].js"),
      },
    },
  },
  test: {
    environment: "happy-dom",
    setupFiles: ["test/support/setup.ts"],
    include: ["test/**/*.test.ts"],
  },
});
