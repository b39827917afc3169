// Runs the reference-audio measurement inside the studio's real window, over a library
// holding one project whose reference track is a 10-minute tone: the raw answer's native
// time, its transfer and its page-thread cost, and the page-thread cost of parsing the same
// samples as JSON numbers. Usage: node run.mjs DUBDESK
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { prepareAppData } from "../../web/e2e/app_data.mjs";
import { waitIn } from "../../web/e2e/page.mjs";
import { WebDriver } from "../../web/e2e/webdriver.mjs";

const [binary] = process.argv.slice(2);
const seconds = 600;
const home = mkdtempSync(join(tmpdir(), "dubdesk-bench-"));
mkdirSync(join(home, "run"), { mode: 0o700 });
const library = join(home, "library");
const project = join(library, "bench-ref");
mkdirSync(project, { recursive: true });
const record = { id: "bench-ref", title: "Reference", short: null, kind: "film", created: "2025-03-01T14:22:33Z", source: null, origin: null };
writeFileSync(join(project, "project.json"), JSON.stringify(record, null, 2) + "\n");
execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i", `sine=frequency=220:duration=${seconds}:sample_rate=48000`,
  "-c:a", "aac", "-b:a", "128k", join(project, "reference.m4a")]);
prepareAppData(join(home, "data"), { library });
const env = { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "data"), XDG_RUNTIME_DIR: join(home, "run"), NO_AT_BRIDGE: "1" };

const driver = await WebDriver.start({ driver: "/usr/bin/WebKitWebDriver", binary, args: ["--automation"], env });
try {
  await waitIn(driver, `document.querySelector(".title-bar")`, 20000);
  const result = await driver.run(`
    const call = () => fetch("ipc://localhost/reference_audio", { method: "POST", headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ id: "bench-ref", from: 0, to: ${seconds} }) });
    let t = performance.now();
    const response = await call();
    if (response.status !== 200) return { failed: await response.text() };
    const answered = performance.now() - t;
    t = performance.now();
    const bytes = await response.arrayBuffer();
    const transfer = performance.now() - t;
    t = performance.now();
    const samples = new Float32Array(bytes);
    const view = performance.now() - t;
    // The same samples as the JSON answer would carry them, parsed as the page used to.
    const json = JSON.stringify(Array.from(samples));
    t = performance.now();
    const parsed = Float32Array.from(JSON.parse(json));
    const parse = performance.now() - t;
    return { answered, transfer, view, parse, count: samples.length, jsonMb: json.length / 1e6, same: parsed.length === samples.length && parsed[1000] === samples[1000] };`);
  if (result.failed) throw new Error(`reference_audio: ${result.failed}`);
  console.log(`samples:                 ${result.count} (${seconds} s at 48 kHz)`);
  console.log(`JSON text:               ${result.jsonMb.toFixed(0)} MB`);
  console.log(`native answer (decode):  ${result.answered.toFixed(0)} ms until the reply's head`);
  console.log(`raw body transfer:       ${result.transfer.toFixed(0)} ms (not on the page thread)`);
  console.log(`raw floats, page thread: ${result.view.toFixed(2)} ms`);
  console.log(`JSON parse, page thread: ${result.parse.toFixed(0)} ms${result.same ? "" : " (samples differ!)"}`);
  console.log(`ratio: ${(result.view / result.parse).toFixed(6)} (page-thread time of the raw answer over the JSON parse)`);
} finally {
  await driver.quit();
}
