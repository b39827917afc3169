// An idle studio's cost: the studio started through WebKitWebDriver on a fresh profile, its
// Library shown, then left alone; against a bare WebKitGTK window (the engine's own small
// browser) on a static page. After a settling pause, the share of one core that each
// program's processes spend over ten seconds. Rounds alternate, so that both meet the same
// load; the medians and their ratio are printed, the ratio last.
//   node idle_bench.mjs <dubdesk executable> <rounds>
import { readFileSync, rmSync } from "node:fs";
import { prepareAppData } from "../../web/e2e/app_data.mjs";
import { waitIn } from "../../web/e2e/page.mjs";
import { cpuShare } from "../../web/e2e/process_cpu.mjs";
import { WebDriver } from "../../web/e2e/webdriver.mjs";
import { bareWindow, freshHome, staticPage } from "../bare_window.mjs";

const [binary, roundsText = "3"] = process.argv.slice(2);
const rounds = Number(roundsText);
const settleMs = 5000;
const measureMs = 10000;

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function idleCost(program, args, env, open, ready) {
  const driver = await WebDriver.start({ driver: "/usr/bin/WebKitWebDriver", binary: program, args, env });
  try {
    if (open) await driver.command("POST", "/url", { url: open });
    await waitIn(driver, ready, 60000);
    await sleep(settleMs);
    return await cpuShare(driver.child.pid, measureMs);
  } finally {
    await driver.quit();
  }
}

const studio = [];
const window = [];
for (let round = 0; round < rounds; round++) {
  {
    const { home, env } = freshHome("dubdesk-idle-");
    prepareAppData(env.XDG_DATA_HOME);
    studio.push(await idleCost(binary, ["--automation"], env, null, `document.querySelector("[data-test=library], [data-test=library-place]") !== null`));
    rmSync(home, { recursive: true, force: true });
  }
  {
    const { home, env } = freshHome("dubdesk-idle-");
    window.push(await idleCost(bareWindow, ["--automation"], env, staticPage(home), `document.readyState === "complete"`));
    rmSync(home, { recursive: true, force: true });
  }
  const shares = Object.entries(studio.at(-1).byName).map(([name, share]) => `${name} ${(share * 100).toFixed(1)} %`).join(", ");
  console.log(`round ${round + 1}: studio ${(studio.at(-1).total * 100).toFixed(1)} % of a core (${shares}), bare window ${(window.at(-1).total * 100).toFixed(1)} %`);
}
const s = median(studio.map((cost) => cost.total));
const w = median(window.map((cost) => cost.total));
console.log(`load ${readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`);
console.log(`median idle share of a core: studio ${(s * 100).toFixed(1)} %, bare WebKitGTK window ${(w * 100).toFixed(1)} % (goal: the studio under 5 %)`);
console.log(`studio/bare ${(s / Math.max(w, 0.001)).toFixed(2)}`);
