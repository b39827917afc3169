// Runs the capture bench inside the studio's own page: starts the application in its real
// window through WebKitWebDriver, runs the bundled capture code there, and reads the web
// process's resident memory before the capture and while it holds the finished capture.
//   node page_bench.mjs <dubdesk executable> <minutes>
import { createRequire } from "node:module";
import { mkdirSync, mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { prepareAppData } from "../../web/e2e/app_data.mjs";
import { waitIn } from "../../web/e2e/page.mjs";
import { WebDriver } from "../../web/e2e/webdriver.mjs";
import { webProcesses } from "../page_processes.mjs";

const [binary, minutes = "30"] = process.argv.slice(2);
const here = dirname(fileURLToPath(import.meta.url));
// Bundled by the web application's own build setup (its plugins answer its virtual modules).
const web = join(here, "../../web");
const { build } = await import(createRequire(join(web, "package.json")).resolve("vite"));
const entry = join(here, "capture_run.ts");
const [bundle] = await build({
  configFile: join(web, "vite.config.ts"),
  root: web,
  logLevel: "warn",
  define: { "process.env.NODE_ENV": JSON.stringify("production") },
  build: { write: false, lib: { entry, formats: ["iife"], name: "captureBench" } },
  // The page's own entries give way to the bench's.
  plugins: [{ name: "bench-entry", enforce: "post", config: (config) => void (config.build.rollupOptions.input = entry) }],
});
const code = bundle.output[0].code;

const home = mkdtempSync(join(tmpdir(), "dubdesk-bench-"));
mkdirSync(join(home, "run"), { mode: 0o700 });
const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_RUNTIME_DIR: join(home, "run"), NO_AT_BRIDGE: "1" };
prepareAppData(env.XDG_DATA_HOME);

const webProcessBytes = () => webProcesses(home).reduce((sum, process) => sum + process.rss, 0);

const driver = await WebDriver.start({ driver: "/usr/bin/WebKitWebDriver", binary, args: ["--automation"], env });
try {
  await driver.command("POST", "/timeouts", { script: 3600000 });
  await waitIn(driver, `document.querySelector(".title-bar .name")?.textContent`, 30000);
  const before = webProcessBytes();
  // The page keeps the finished capture while its memory is read.
  const run = await driver.run(
    `${code}
    return captureBench.runCapture(${Number(minutes)}, async (pcm) => { window.__benchCapture = pcm; });`,
  );
  const held = webProcessBytes();
  // What the page gives back once the capture is let go (the collector runs on its own).
  await driver.run(`delete window.__benchCapture; await new Promise((r) => setTimeout(r, 15000));`);
  const after = webProcessBytes();
  const mb = (bytes) => (bytes / 2 ** 20).toFixed(1);
  console.log(`blocks ${run.blocks} (${minutes} min), captured ${run.frames} frames, all journaled ${run.journaled}`);
  console.log(`longest journal queue ${run.longestQueueBlocks.toFixed(0)} blocks (${((run.longestQueueBlocks * 1920) / 48000).toFixed(2)} s)`);
  console.log(`web process memory: ${mb(before)} MiB before, ${mb(held)} MiB holding the capture (the samples: ${mb(run.frames * 4)} MiB), ${mb(after)} MiB 15 s after letting it go`);
  console.log(`cost per block at most ${(run.perBlockMs * 1000).toFixed(1)} us of the 1 ms goal`);
  console.log(`${run.perBlockMs.toFixed(4)} (goal at most 1)`);
} finally {
  await driver.quit();
}
