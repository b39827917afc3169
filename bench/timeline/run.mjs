// Runs the timeline benchmark inside the studio's real window: the bundle is handed to the
// page through WebDriver, which times the drawing there. Usage: node run.mjs DUBDESK BUNDLE
import { mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { WebDriver } from "../../web/e2e/webdriver.mjs";
import { waitIn } from "../../web/e2e/page.mjs";

const [binary, bundle] = process.argv.slice(2);
const home = mkdtempSync(join(tmpdir(), "dubdesk-bench-"));
mkdirSync(join(home, "run"), { mode: 0o700 });
const data = join(home, "data", "com.halvorne.dubdesk");
mkdirSync(data, { recursive: true });
writeFileSync(join(data, "telemetry.json"), JSON.stringify({ asked: true }));
const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_RUNTIME_DIR: join(home, "run"), NO_AT_BRIDGE: "1" };
const driver = await WebDriver.start({ driver: "/usr/bin/WebKitWebDriver", binary, args: ["--automation"], env });
try {
  await waitIn(driver, `document.querySelector(".title-bar")`, 20000);
  const code = readFileSync(bundle, "utf8");
  const result = await driver.run(`${code}\nreturn timelineBench.run();`);
  const goal = { fit: 12, zoomed: 12, top: 2 };
  console.log(`base redraw, whole film:  ${result.fit.toFixed(2)} ms (goal under ${goal.fit})`);
  console.log(`base redraw, 2000 px/s:   ${result.zoomed.toFixed(2)} ms (goal under ${goal.zoomed})`);
  console.log(`top canvas, drag frame:   ${result.top.toFixed(3)} ms (goal under ${goal.top})`);
  const ratio = Math.max(result.fit / goal.fit, result.zoomed / goal.zoomed, result.top / goal.top);
  console.log(`ratio: ${ratio.toFixed(3)} (the worst figure over its goal; goal under 1)`);
} finally {
  await driver.quit();
}
