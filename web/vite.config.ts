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

export default defineConfig({
  plugins: [vue(), fontLicences()],
  build: {
    // The shell embeds the build from the folder the native build names.
    outDir: process.env.DUBDESK_WEB_DIST ?? "dist",
    emptyOutDir: true,
    target: "es2022",
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
  },
  test: {
    environment: "happy-dom",
    setupFiles: ["test/setup.ts"],
    include: ["test/**/*.test.ts"],
  },
});
