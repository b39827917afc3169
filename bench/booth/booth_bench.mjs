// The booth window following the main window's picture during a long playback: starts the
// studio in its real windows through WebKitWebDriver with a project holding a generated
// film, detaches the monitor into the booth window, plays the film in the main window and
// samples the booth's follower (its error, rate and seeks) while reading both web
// processes' processor time.
//   node booth_bench.mjs <dubdesk executable> <minutes>
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appData, prepareAppData } from "../../web/e2e/app_data.mjs";
import { makeProject } from "../../web/e2e/media_library.mjs";
import { detachMonitor, waitIn } from "../../web/e2e/page.mjs";
import { WebDriver } from "../../web/e2e/webdriver.mjs";
import { webProcesses } from "../page_processes.mjs";

const [binary, minutesText = "10"] = process.argv.slice(2);
const minutes = Number(minutesText);
const fps = 25;
// The error the follower must stay under once it has locked on.
const goalMs = 40;

const home = mkdtempSync(join(tmpdir(), "dubdesk-bench-"));
mkdirSync(join(home, "run"), { mode: 0o700 });
const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_RUNTIME_DIR: join(home, "run"), NO_AT_BRIDGE: "1", LANGUAGE: "en_US", LANG: "en_US.UTF-8" };
const library = join(home, "Library");
const seconds = minutes * 60 + 20;
makeProject(library, "bench-film", "Bench film", ["-f", "lavfi", "-i", `testsrc=size=320x180:rate=${fps}:duration=${seconds}`, "-preset", "ultrafast"]);
prepareAppData(env.XDG_DATA_HOME);
writeFileSync(join(appData(env.XDG_DATA_HOME), "settings.json"), JSON.stringify({ library }));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted.length === 0 ? NaN : sorted[Math.floor(sorted.length / 2)];
};

const driver = await WebDriver.start({ driver: "/usr/bin/WebKitWebDriver", binary, args: ["--automation"], env });
try {
  const main = await driver.current();
  await waitIn(driver, `document.querySelector('[data-project="bench-film"]')`, 30000);
  await driver.run(`document.querySelector('[data-project="bench-film"]').click();`);
  await waitIn(driver, `document.querySelector("[data-tab=markup]")`, 30000);
  await driver.click("[data-tab=markup]");
  await waitIn(driver, `document.querySelector("video")?.readyState >= 2`, 30000);
  const booth = await detachMonitor(driver);
  await driver.switchTo(booth);
  await waitIn(driver, `typeof window.boothDiagnostics === "function" && document.querySelector("video")?.readyState >= 2`, 30000);
  await driver.switchTo(main);

  const cpuAtStart = webProcesses(home);
  await driver.run(`await document.querySelector("video").play();`);
  const started = Date.now();
  await driver.switchTo(booth);
  const samples = [];
  while (Date.now() - started < minutes * 60000) {
    const d = await driver.run(`return window.boothDiagnostics();`);
    samples.push({ t: (Date.now() - started) / 1000, err: Math.abs(d.errMs), rate: d.rate, seeks: d.seeks });
    await sleep(samples.length < 80 ? 250 : 1000);
  }
  const cpuAtEnd = webProcesses(home);
  await driver.switchTo(main);
  await driver.run(`document.querySelector("video").pause();`);

  // Locked on: the first sample after which the error stays under the goal for 5 s.
  const lockedAt = samples.findIndex((s, i) => samples.slice(i).filter((later) => later.t - s.t <= 5).every((later) => later.err < goalMs));
  const convergence = lockedAt < 0 ? NaN : samples[lockedAt].t;
  const steady = samples.filter((s) => s.t >= Math.max(10, convergence + 5));
  const steadyMedian = median(steady.map((s) => s.err));
  const rates = steady.map((s) => s.rate);
  const elapsed = samples.at(-1).t;
  console.log(`${minutes} min of playback, ${samples.length} samples of the booth's follower`);
  console.log(`converged (error under ${goalMs} ms for 5 s) after ${convergence.toFixed(2)} s; seeks ${samples.at(-1).seeks}, ${samples.filter((s) => s.t < 5).at(-1)?.seeks ?? 0} of them in the first 5 s`);
  console.log(`steady error: median ${steadyMedian.toFixed(1)} ms, largest ${Math.max(...steady.map((s) => s.err)).toFixed(1)} ms; rate ${Math.min(...rates).toFixed(3)} … ${Math.max(...rates).toFixed(3)}`);
  for (const [i, end] of cpuAtEnd.entries()) {
    const start = cpuAtStart.find((p) => p.pid === end.pid);
    const used = end.cpuSeconds - (start?.cpuSeconds ?? 0);
    console.log(`web process ${i + 1} (pid ${end.pid}${i === 0 ? ", the main window" : ""}): ${((100 * used) / elapsed).toFixed(1)} % of a core, ${(end.rss / 2 ** 20).toFixed(0)} MiB`);
  }
  console.log(`steady median error as a fraction of the ${goalMs} ms goal`);
  console.log(`${(steadyMedian / goalMs).toFixed(4)} (goal at most 1)`);
} finally {
  await driver.quit();
}
