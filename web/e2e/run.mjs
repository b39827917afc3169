// The application in its real window, driven through WebKitWebDriver: the main and booth
// applications, and the web platform the studio relies on. Usage:
//   node e2e/run.mjs <dubdesk executable> <folder for screenshots of failures> [models|timing|project|demo|spotting|saving|record|voice|stems|recording|idle|exchange|guidance|mixdesk|delivery|readycheck|takelist|revisions|idlecost|picture|stall|window]
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { appData, prepareAppData } from "./app_data.mjs";
import { audioJourneys } from "./audio_journeys.mjs";
import { boothJourneys, boothLinkJourneys, boothRecordJourneys } from "./booth_journeys.mjs";
import { captureJourneys } from "./capture_journeys.mjs";
import { deliveryJourneys } from "./delivery_journeys.mjs";
import { demoJourneys } from "./demo_journeys.mjs";
import { exchangeJourneys } from "./exchange_journeys.mjs";
import { fontJourneys } from "./font_journeys.mjs";
import { guidanceJourneys } from "./guidance_journeys.mjs";
import { frameJourneys } from "./frame_journeys.mjs";
import { inputJourneys } from "./input_journeys.mjs";
import { makeMediaLibrary, PROJECT } from "./media_library.mjs";
import { mediaJourneys } from "./media_journeys.mjs";
import { mixJourneys } from "./mix_journeys.mjs";
import { modelJourneys } from "./model_journeys.mjs";
import { projectJourneys } from "./project_journeys.mjs";
import { savingJourneys } from "./saving_journeys.mjs";
import { readyJourneys } from "./ready_journeys.mjs";
import { recordJourneys } from "./record_journeys.mjs";
import { revisionsJourneys } from "./revisions_journeys.mjs";
import { idleJourneys, pictureJourneys, recordingJourneys, stalledPictureJourneys } from "./recording_journeys.mjs";
import { assert, ipc, journalsEmpty, openBooth, waitIn } from "./page.mjs";
import { soundJourneys, soundTimingJourneys } from "./sound_journeys.mjs";
import { spottingJourneys } from "./spotting_journeys.mjs";
import { stemsJourneys } from "./stems_journeys.mjs";
import { takeJourneys } from "./take_journeys.mjs";
import { takelistJourneys } from "./takelist_journeys.mjs";
import { telemetryJourneys } from "./telemetry_journeys.mjs";
import { voiceJourneys } from "./voice_journeys.mjs";
import { WebDriver } from "./webdriver.mjs";
import { windowJourneys } from "./window_journeys.mjs";

const [binary, shots, only] = process.argv.slice(2);
const home = mkdtempSync(join(tmpdir(), "dubdesk-e2e-"));
mkdirSync(join(home, "run"), { mode: 0o700 });
const env = {
  ...process.env,
  HOME: home,
  XDG_DATA_HOME: join(home, "data"),
  XDG_RUNTIME_DIR: join(home, "run"),
  NO_AT_BRIDGE: "1",
  LANGUAGE: "en_US",
  LANG: "en_US.UTF-8",
};
// The library sits where the studio would suggest it, holding one project with a picture.
const library = join(home, "Halvorne Dubdesk");
makeMediaLibrary(library, prepareAppData(env.XDG_DATA_HOME));

// One fresh profile, made once, for the list and the subset.
const guidance = guidanceJourneys();
const journeys = [
  ["the main window draws the web application and shows the library snapshot", async (driver) => {
    const name = await waitIn(driver, `document.querySelector(".title-bar .name")?.textContent`);
    assert(name === "Halvorne Dubdesk", `title bar: ${name}`);
    const lang = await driver.run(`return document.documentElement.lang;`);
    assert(lang === "en", `language ${lang}`);
    const shown = await waitIn(driver, `document.querySelector("[data-test=library-path]")?.textContent`);
    const snapshot = await driver.run(`return (${ipc})("library_snapshot", {});`);
    assert(snapshot.status === 200, `library_snapshot: ${JSON.stringify(snapshot)}`);
    const expected = snapshot.body.library.path ?? snapshot.body.library.suggested;
    assert(shown === expected && expected === join(home, "Halvorne Dubdesk"), `shown ${shown}, snapshot ${expected}`);
    const labels = await driver.run(
      `return [...document.querySelectorAll(".win-buttons button")].map((b) => b.getAttribute("aria-label"));`,
    );
    assert(JSON.stringify(labels) === '["Minimize","Maximize","Close"]', `window buttons ${labels}`);
  }],

  ["the page's security policy admits inline styles, refuses inline scripts and foreign addresses", async (driver) => {
    const result = await driver.run(`
      const script = document.createElement("script");
      script.textContent = "window.__inlineRan = true";
      document.body.append(script);
      const styled = document.createElement("div");
      styled.setAttribute("style", "width: 37px");
      document.body.append(styled);
      const width = styled.getBoundingClientRect().width;
      styled.remove();
      const base = window.__dubdesk.mediaBase;
      // Opaque answers: only the policy can refuse these.
      const reach = (url) => fetch(url, { mode: "no-cors" }).then((r) => r.type, () => "refused");
      return { inline: window.__inlineRan === true, width, base,
               media: base ? await reach(base + "no-project/picture.mp4") : null,
               foreign: await reach("http://127.0.0.1:9/x") };`);
    assert(!result.inline, "an inline script ran");
    assert(result.width === 37, `inline style width ${result.width}`);
    assert(result.foreign === "refused", `a foreign address answered ${result.foreign}`);
    // Until the shell starts its media server, pages get no media base.
    if (result.base === "") {
      console.log("# platform: no media base address yet; the media address check is skipped");
      return;
    }
    assert(/^http:\/\/127\.0\.0\.1:\d+\/[0-9a-f]{32}\/$/.test(result.base), `media base ${result.base}`);
    assert(result.media === "opaque", `the media address answered ${result.media}`);
  }],

  ["the microphone request is answered at once, and the media interfaces are reported", async (driver) => {
    const result = await driver.run(`
      const started = performance.now();
      const answer = await navigator.mediaDevices.getUserMedia({ audio: true }).then(
        (stream) => { stream.getTracks().forEach((t) => t.stop()); return "granted"; },
        (error) => error.name);
      const context = new AudioContext();
      const report = { answer, ms: performance.now() - started,
        captureStream: typeof HTMLMediaElement.prototype.captureStream === "function",
        outputLatency: "outputLatency" in context, worklet: typeof context.audioWorklet?.addModule === "function" };
      await context.close();
      return report;`);
    console.log(`# platform: ${JSON.stringify(result)}`);
    assert(result.answer !== "NotAllowedError", "the microphone was refused");
    // The shell's gate answers at once; a prompt nobody answers would never return.
    assert(result.ms < 10000, `the microphone answer took ${result.ms} ms`);
    assert(result.worklet, "no audio worklets");
  }],

  ["the booth window boots the booth application and shares web storage and the language", async (driver) => {
    const main = await driver.current();
    const booth = await openBooth(driver);
    await driver.switchTo(booth);
    const title = await waitIn(driver, `document.querySelector("[data-test=booth-title]")?.textContent`);
    assert(title === "Monitor", `booth title ${title}`);
    const refused = await driver.run(`return (${ipc})("library_snapshot", {});`);
    assert(refused.status !== 200, "the booth may call library_snapshot");
    await driver.run(`window.__storage = []; addEventListener("storage", (e) => __storage.push([e.key, e.newValue]));`);

    await driver.switchTo(main);
    await driver.run(`localStorage.setItem("probe", "from main");`);
    await driver.switchTo(booth);
    const seen = await waitIn(driver, `window.__storage.length >= 1 && window.__storage`);
    assert(JSON.stringify(seen) === '[["probe","from main"]]', `events ${JSON.stringify(seen)}`);

    // A language chosen in either window switches the other one as well.
    await driver.run(`localStorage.setItem("dubdesk.lang", "uk");`);
    await driver.switchTo(main);
    const mainLang = await waitIn(driver, `document.querySelector(".win-buttons button")?.getAttribute("aria-label") === "Згорнути" && document.documentElement.lang`);
    assert(mainLang === "uk", `main language ${mainLang}`);
    await driver.run(`localStorage.setItem("dubdesk.lang", "en");`);
    await driver.switchTo(booth);
    const boothLang = await waitIn(driver, `document.querySelector("[data-test=booth-title]")?.textContent === "Monitor" && document.documentElement.lang`);
    assert(boothLang === "en", `booth language ${boothLang}`);
    await driver.switchTo(main);
  }],

  ...mediaJourneys,
  ...audioJourneys,
  ...boothLinkJourneys,
  // Before the frame's journeys, one of which moves the studio to another data folder.
  ...fontJourneys(join(env.XDG_DATA_HOME, "com.halvorne.dubdesk")),
  ...modelJourneys(join(env.XDG_DATA_HOME, "com.halvorne.dubdesk")),
  ...frameJourneys,
  ...takeJourneys(join(library, PROJECT)),
  ...savingJourneys(library),
  ...soundJourneys,
  ...captureJourneys,
  ...boothJourneys,
  ...telemetryJourneys,
  ...spottingJourneys(library),
  // It restarts the studio on a project of its own and leaves it freshly started.
  ...boothRecordJourneys({ timing: false }),
  ...recordJourneys(library),
  ...voiceJourneys(library),
  // It restarts the studio on a project of its own.
  ...takelistJourneys(library),
  // It restarts the studio on a project it separates first.
  ...stemsJourneys(library),
  // It restarts the studio on a project of its own with processed lines.
  ...mixJourneys(library),
  // The first and the last restart the studio on projects of their own.
  ...revisionsJourneys(library, home),
  ...recordingJourneys(library, { timing: false }),
  // They restart the studio on projects of their own.
  ...deliveryJourneys(library),
  // The first restarts the studio on a project of its own.
  ...windowJourneys(library),
  // The first restarts the studio with a microphone that hears the output.
  ...readyJourneys(library),
  // They start the studio afresh, and the last one kills it.
  ...inputJourneys,
  // They restart the studio on a fresh library of their own.
  ...demoJourneys,
  // It restarts the studio on a fresh profile of its own.
  ...guidance,
  ...projectJourneys,
  ...exchangeJourneys,
];

const subsets = { models: modelJourneys(join(env.XDG_DATA_HOME, "com.halvorne.dubdesk")), booth: boothRecordJourneys({ timing: true }), timing: soundTimingJourneys, project: projectJourneys, demo: demoJourneys, spotting: spottingJourneys(library), saving: savingJourneys(library), record: recordJourneys(library), voice: voiceJourneys(library), stems: stemsJourneys(library), recording: recordingJourneys(library, { timing: true }), idle: idleJourneys(library), exchange: exchangeJourneys, guidance, mixdesk: mixJourneys(library), delivery: deliveryJourneys(library), readycheck: readyJourneys(library), takelist: takelistJourneys(library), exchange: exchangeJourneys, guidance, revisions: revisionsJourneys(library, home), idlecost: [...captureJourneys, ...idleJourneys(library)], picture: pictureJourneys(library), stall: stalledPictureJourneys(library), window: windowJourneys(library) };
const chosen = subsets[only] ?? journeys;
let passed = 0;
let failed = 0;
// A fresh profile would open the tips over the screen of every journey: unless a journey
// asks for the guidance, the studio starts as an experienced user's that shows no tips.
const quietTips = `const { prefs } = window.__dubdeskFrame;
  prefs.level ||= "pro";
  prefs.tipsAtStart = false;
  localStorage.setItem("dubdesk.prefs.v2", JSON.stringify(prefs));
  document.querySelector("[data-test=tip-close]")?.click();`;
const start = async (changes = {}, { guided = false } = {}) => {
  const started = { ...env, ...changes };
  for (const [key, value] of Object.entries(changes)) if (value === undefined) delete started[key];
  const driver = await WebDriver.start({ driver: "/usr/bin/WebKitWebDriver", binary, args: ["--automation"], env: started });
  if (!guided) {
    await waitIn(driver, `Boolean(window.__dubdeskFrame)`, 20000);
    await driver.run(quietTips);
  }
  return driver;
};
// Whether the web view's storage on disk holds the text yet (its database is written after
// the page changes it).
const storageHolds = (text) => {
  const wanted = [Buffer.from(text, "utf8"), Buffer.from(text, "utf16le")];
  const files = readdirSync(join(appData(env.XDG_DATA_HOME), "webkit"), { recursive: true, withFileTypes: true });
  return files.some((file) => file.isFile() && wanted.some((bytes) => readFileSync(join(file.parentPath ?? file.path, file.name)).includes(bytes)));
};

// The application as the journeys drive it; a restart keeps its data folders and may change
// its environment.
const app = {
  home,
  async stored(text) {
    for (let i = 0; i < 200 && !storageHolds(text); i++) await new Promise((r) => setTimeout(r, 100));
    assert(storageHolds(text), `the web storage on disk never held ${text}`);
  },
  driver: await start(),
  async restart(changes, options) {
    await app.driver.quit();
    app.driver = await start(changes, options);
    return app.driver;
  },
};
try {
  for (const [name, journey] of chosen) {
    const driver = app.driver;
    // Each line gives the journey's wall time, so a run shows where its time goes.
    const began = performance.now();
    const took = () => `${((performance.now() - began) / 1000).toFixed(1)} s`;
    try {
      await journey(driver, app);
      passed++;
      console.log(`ok - ${name} (${took()})`);
    } catch (error) {
      failed++;
      console.log(`not ok - ${name} (${took()})\n  ${String(error.stack ?? error).replace(/\n/g, "\n  ")}`);
      mkdirSync(shots, { recursive: true });
      const file = join(shots, `${name.replace(/\W+/g, "-").slice(0, 60)}.png`);
      await app.driver.screenshot().then((png) => writeFileSync(file, Buffer.from(png, "base64")), () => {});
      console.log(`  screenshot: ${file}`);
      // A failed journey may leave a recording's journal behind, which the next start would
      // list as an interrupted recording: the journeys after it start without it.
      await journalsEmpty(app.driver, { close: true }).catch(() => {});
    }
  }
} finally {
  await app.driver.quit();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
