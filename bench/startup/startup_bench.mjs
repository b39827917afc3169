// Cold start to first paint: the studio started through WebKitWebDriver on a fresh profile,
// against a bare WebKitGTK window (the engine's own small browser) loading a static page,
// each started by the same driver in the same run. The start is when the driver is asked
// for the session (it starts the program at once); the first paint is the page's own
// first-contentful-paint, on the same clock. Rounds alternate, so that both meet the same
// load; the medians and their ratio are printed, the ratio last.
//   node startup_bench.mjs <dubdesk executable> <rounds>
import { rmSync } from "node:fs";
import { prepareAppData } from "../../web/e2e/app_data.mjs";
import { waitIn } from "../../web/e2e/page.mjs";
import { WebDriver } from "../../web/e2e/webdriver.mjs";
import { bareWindow, freshHome, staticPage } from "../bare_window.mjs";

const [binary, roundsText = "5"] = process.argv.slice(2);
const rounds = Number(roundsText);

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// When the page first painted content, in the epoch milliseconds of this process's clock.
const firstPaint = `(() => {
  const paint = performance.getEntriesByName("first-contentful-paint")[0];
  return paint ? performance.timeOrigin + paint.startTime : null;
})()`;

async function timeStart(program, args, env, open) {
  const driver = await WebDriver.start({ driver: "/usr/bin/WebKitWebDriver", binary: program, args, env });
  try {
    if (open) await driver.command("POST", "/url", { url: open });
    const painted = await waitIn(driver, firstPaint, 60000);
    return painted - driver.launched;
  } finally {
    await driver.quit();
  }
}

const studio = [];
const window = [];
for (let round = 0; round < rounds; round++) {
  {
    const { home, env } = freshHome("dubdesk-startup-");
    prepareAppData(env.XDG_DATA_HOME);
    studio.push(await timeStart(binary, ["--automation"], env, null));
    rmSync(home, { recursive: true, force: true });
  }
  {
    const { home, env } = freshHome("dubdesk-startup-");
    window.push(await timeStart(bareWindow, ["--automation"], env, staticPage(home)));
    rmSync(home, { recursive: true, force: true });
  }
  console.log(`round ${round + 1}: studio ${Math.round(studio.at(-1))} ms, bare window ${Math.round(window.at(-1))} ms`);
}
const s = median(studio);
const w = median(window);
console.log(`median exec to first paint: studio ${Math.round(s)} ms, bare WebKitGTK window ${Math.round(w)} ms`);
console.log(`studio/bare ${(s / w).toFixed(2)} (goal at most 1.5)`);
