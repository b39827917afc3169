// The application's own audio engine (src/audio/engine), built from the sources into one
// script for the page, which installs it as window.__audioEngine: journeys drive the same
// output, picture clock and clip player the studio uses. The error codes come through the
// application's own build plugin.
import { fileURLToPath } from "node:url";
import { build, loadConfigFromFile } from "vite";

const web = fileURLToPath(new URL("..", import.meta.url));

export async function engineBundle() {
  const loaded = await loadConfigFromFile({ command: "build", mode: "production" }, `${web}vite.config.ts`, web, "error");
  const plugins = loaded.config.plugins.flat().filter((plugin) => plugin?.name === "native-error-codes");
  const [output] = await build({
    root: web,
    configFile: false,
    logLevel: "error",
    plugins,
    define: { "process.env.NODE_ENV": JSON.stringify("production") },
    build: {
      write: false,
      minify: false,
      target: "es2022",
      lib: { entry: `${web}src/audio/engine.ts`, formats: ["iife"], name: "__audioEngine" },
    },
  });
  const chunk = output.output.find((file) => file.type === "chunk");
  return `${chunk.code}\nwindow.__audioEngine = __audioEngine;`;
}
