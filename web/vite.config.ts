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

// The error codes come from the native header, in its order, so the two sides cannot drift.
function nativeErrorCodes(): Plugin {
  const id = "virtual:error-codes";
  const header = here("../src/core/error_codes.hpp");
  return {
    name: "native-error-codes",
    resolveId: (source) => (source === id ? "\0" + id : undefined),
    load(resolved) {
      if (resolved !== "\0" + id) return undefined;
      this.addWatchFile(header);
      const text = readFileSync(header, "utf8");
      const start = text.indexOf("kErrorCodeTexts");
      const codes = [...text.slice(start, text.indexOf("};", start)).matchAll(/"([\w.]+)"/g)].map((m) => m[1]);
      if (codes.length === 0) throw new Error("no error codes in " + header);
      return `export const errorCodes = ${JSON.stringify(codes)};`;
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
  plugins: [vue(), fontLicences(), nativeErrorCodes()],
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
