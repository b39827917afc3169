// The booth window's frame, driven by its own command in the real window, checked against
// what a window manager (openbox, started for this journey) reports.
import { execFileSync, spawn } from "node:child_process";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { docShot } from "./frame_journeys.mjs";
import { PROJECT } from "./media_library.mjs";
import { assert, detachMonitor, ipc, journalsEmpty, openInRecordView, waitIn } from "./page.mjs";
import { passRecords } from "./pass_start.mjs";
import { feedPipe, known, RATE } from "./pipe_source.mjs";
import { makeFilmProject } from "./spotting_journeys.mjs";

const TITLE = "Booth Frame";

// A property of the booth window as the window manager keeps it.
const xprop = (property) =>
  execFileSync("xprop", ["-name", TITLE, property], { encoding: "utf8" }).trim();
const wmState = () => xprop("_NET_WM_STATE");

const settle = () => new Promise((resolve) => setTimeout(resolve, 300));

// Full screen, maximizing and minimizing are the window manager's to carry out.
async function withWindowManager(journey) {
  const manager = spawn("openbox", [], { stdio: "ignore" });
  try {
    let running = false;
    for (let i = 0; i < 100 && !running; i++) {
      await settle();
      running = /window id/.test(execFileSync("xprop", ["-root", "_NET_SUPPORTING_WM_CHECK"], { encoding: "utf8" }));
    }
    assert(running, "openbox did not start");
    await journey();
  } finally {
    manager.kill();
  }
}


// The detached monitor: its scene, its clock pings, a key sent to the studio, and its close.
async function inBooth(driver, main, booth) {
  await driver.switchTo(booth);
  const title = await waitIn(driver, `document.querySelector("[data-test=booth-title]")?.textContent.includes("E2E film") && document.querySelector("[data-test=booth-title]").textContent`, 20000);
  assert(title === "Monitor · E2E film", `booth title ${title}`);
  assert(await driver.run(`return !document.querySelector("[data-test=booth-idle]") && !!document.querySelector("[data-test=prompter]");`), "the booth shows no scene");
  // The clock estimate has its round trips once the studio answers the pings.
  const rtt = await waitIn(driver, `(() => { const d = window.boothDiagnostics?.(); return d && Number.isFinite(d.rttMs) && d; })()`);
  assert(rtt.deltaMs !== null, `diagnostics ${JSON.stringify(rtt)}`);
  await driver.press(["j"]);

  await driver.switchTo(main);
  await waitIn(driver, `window.__keys.includes("KeyJ")`);
  const placed = await driver.run(`return JSON.parse(localStorage.getItem("dubdesk.prefs.v2")).booth;`);
  assert(placed?.open === true && placed.w > 0, `remembered placement ${JSON.stringify(placed)}`);

  await closeBooth(driver, main, booth);
}

const BOOTH_PROJECT = "e2e-booth";
const BOOTH_SECONDS = 30;
const mode = `document.body.dataset.mode`;

// Closes the booth through its own close button's command; the window may be gone before
// the driver reads the script's result.
async function closeBooth(driver, main, booth) {
  await driver.switchTo(booth);
  await driver.run(`(${ipc})("booth_window", { op: "close" }); return null;`).catch(() => {});
  await driver.switchTo(main);
  await waitIn(driver, `JSON.parse(localStorage.getItem("dubdesk.prefs.v2")).booth?.open === false`);
}

// The booth's follower while the film plays, twice a second for 7 s, with its picture's
// position; the samples after the first 5 s are its settled state.
async function followSamples(driver) {
  const started = Date.now();
  const samples = [];
  while (Date.now() - started < 7000) {
    samples.push({ t: (Date.now() - started) / 1000, ...(await driver.run(`return { ...window.boothDiagnostics(), at: document.querySelector("video").currentTime };`)) });
    await new Promise((resolve) => setTimeout(resolve, 500));
  }
  return samples;
}

// What is wrong with the follow, or null: the picture must have moved with the film (at least
// half the time sampled), and after 5 s the error stay under 40 ms, the rate within ±8 %, and
// the seeks since the film started at most 2. A film of 25 frames a second: the follower
// measured its frames, so the error is real.
function followFault(samples) {
  const first = samples[0];
  const last = samples.at(-1);
  if (!(last.at - first.at > (last.t - first.t) / 2)) return `the booth's picture went from ${first.at} s to ${last.at} s`;
  const settled = samples.filter((sample) => sample.t >= 5);
  if (settled.length < 3) return `${settled.length} samples after 5 s`;
  const badly = settled.find((sample) => !(sample.frameMs === 40 && Math.abs(sample.errMs) < 40 && sample.seeks - first.seeks <= 2 &&
    sample.rate >= 0.92 && sample.rate <= 1.08));
  return badly ? `the booth follows the film badly: ${JSON.stringify(badly)}` : null;
}

// Where the booth opened against the studio, in screen pixels: it overlaps neither the main
// window's title bar nor its transport and timeline, nor, where the work area has room
// beside the main window, the main window at all.
async function boothPlaceFault(driver) {
  const call = async (name, args) => (await driver.run(`return (${ipc})(${JSON.stringify(name)}, ${JSON.stringify(args)});`)).body;
  const at = await call("shell:window:outer_position", { label: "booth" });
  const size = await call("shell:window:inner_size", { label: "booth" });
  const mainAt = await call("shell:window:outer_position", { label: "main" });
  const mainSize = await call("shell:window:inner_size", { label: "main" });
  const area = (await call("shell:window:current_monitor", { label: "main" })).workArea;
  const parts = await driver.run(`return [".title-bar", "[data-test=transport]", "[data-test=timeline]"].map((q) => {
    const r = document.querySelector(q).getBoundingClientRect(); return { q, x: r.left, y: r.top, w: r.width, h: r.height }; });`);
  const booth = { x: at.x, y: at.y, w: size.width, h: size.height };
  const main = { x: mainAt.x, y: mainAt.y, w: mainSize.width, h: mainSize.height };
  const overlaps = (a, b) => a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  const room = [main.x - area.x, area.x + area.width - main.x - main.w].some((w) => w >= 480) || [main.y - area.y, area.y + area.height - main.y - main.h].some((h) => h >= 320);
  console.log(`# booth at ${JSON.stringify(booth)}, main window ${JSON.stringify(main)}, work area ${JSON.stringify(area)}${room ? ", room beside" : ""}`);
  if (room && overlaps(booth, main)) return `the booth ${JSON.stringify(booth)} opened over the main window ${JSON.stringify(main)} with room beside it`;
  const hit = parts.find((part) => overlaps(booth, { x: main.x + part.x, y: main.y + part.y, w: part.w, h: part.h }));
  return hit ? `the booth ${JSON.stringify(booth)} opened over the main window's ${hit.q} ${JSON.stringify(hit)}` : null;
}

// The whole screen as the user sees it, both windows on it, for the documentation.
function screenShot(name) {
  const folder = process.env.DUBDESK_DOCS_SHOTS;
  if (!folder) return;
  execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y", "-f", "x11grab", "-i", process.env.DISPLAY, "-frames:v", "1", join(folder, `${name}.png`)]);
}

// Run before the journeys that open the booth window through the shell directly: after them
// the detached monitor was seen to get no scene (not understood yet).
export const boothLinkJourneys = [
  ["with a project open the layout menu detaches the monitor, which shows its scene, sends its keys and is brought back by its close button", async (driver) => {
    const main = await driver.current();
    await driver.run(`localStorage.setItem("dubdesk.lang", "en"); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`);
    await waitIn(driver, `document.querySelector('[data-project="${PROJECT}"]')`, 20000);
    await driver.run(`document.querySelector('[data-project="${PROJECT}"]').click();`);
    await waitIn(driver, `document.querySelector("[data-test=back]")`, 20000);
    const booth = await detachMonitor(driver);
    await driver.run(`window.__keys = []; document.addEventListener("keydown", (e) => window.__keys.push(e.code));`);
    try {
      await inBooth(driver, main, booth);
    } finally {
      await driver.switchTo(main);
    }
    await driver.click("[data-test=back]");
    await waitIn(driver, `document.querySelector("[data-project]")`);
  }],

];

// With `timing` (the "booth" subset) the booth journey also plays the film and holds the
// follower to its goals: error under 40 ms, at most 2 seeks, rate within 0.92–1.08 after 5 s.
export const boothRecordJourneys = ({ timing }) => [
  [`in the Record view the detached monitor shows picture and prompter, starts and cancels a pass by its keys${timing ? ", follows the playing film" : ""} and gives the monitor back when closed`, async (_driver, app) => {
    const folder = makeFilmProject(join(app.home, "Halvorne Dubdesk"), BOOTH_PROJECT, "E2E booth", BOOTH_SECONDS);
    writeFileSync(join(folder, "script.json"), JSON.stringify({ lines: [
      { id: "L1", text: "Where were you last night?", window: [100, 160] },
      { id: "L2", text: "Out. Just out.", window: [200, 250] },
    ], revisions: [] }) + "\n");
    const driver = await app.restart();
    await openInRecordView(driver, BOOTH_PROJECT, "L2");
    const main = await driver.current();
    const booth = await detachMonitor(driver);
    await waitIn(driver, `document.querySelector("[data-test=monitor-booth]")?.textContent.trim() === "In window"`);
    // Placed and shown: the booth's title has its scene.
    await driver.switchTo(booth);
    await waitIn(driver, `document.querySelector("[data-test=booth-title]")?.textContent === "Monitor · E2E booth"`, 20000);
    await driver.switchTo(main);
    const placeFault = await boothPlaceFault(driver);
    assert(!placeFault, placeFault);

    await driver.switchTo(booth);
    await waitIn(driver, `document.querySelector("[data-test=booth-title]")?.textContent === "Monitor · E2E booth"`, 20000);
    const shown = await waitIn(driver, `(() => { const v = document.querySelector("video"); const p = document.querySelector("[data-test=prompter]");
      return v?.readyState >= 2 && v.videoWidth === 160 && p?.textContent.includes("Where were you last night?") && p.textContent; })()`, 20000);
    assert(shown.includes("Out. Just out."), `the booth's prompter shows ${shown}`);
    await waitIn(driver, `Number.isFinite(window.boothDiagnostics?.().rttMs)`);

    // Space in the booth starts a pass in the studio, Escape in the booth cancels it; the
    // actor is heard meanwhile, else the pass stops for want of sound.
    let speaking = true;
    let status = "";
    const spoken = feedPipe(120 * RATE, known, () => !speaking);
    try {
      // Past the count-in, so that the cancel drops a running recording.
      await passRecords(driver, async () => {
        await driver.switchTo(booth);
        await driver.press([" "]);
        await driver.switchTo(main);
      });
      await driver.switchTo(booth);
      await driver.press(["\uE00C"]);
      await driver.switchTo(main);
      status = await waitIn(driver, `${mode} === "idle" && document.querySelector("[data-test=status-text]")?.textContent`, 20000);
    } finally {
      speaking = false;
      await spoken;
    }
    assert(/cancelled/i.test(status), `status after Escape: ${status}`);

    if (process.env.DUBDESK_DOCS_SHOTS) {
      await driver.switchTo(booth);
      for (const lang of ["en", "uk"]) {
        await driver.run(`localStorage.setItem("dubdesk.lang", ${JSON.stringify(lang)}); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`);
        await waitIn(driver, `document.documentElement.lang === ${JSON.stringify(lang)}`);
        // The text in the new language is laid out and its fonts have loaded.
        await driver.run(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); await document.fonts.ready; return null;`);
        await docShot(driver, `booth-${lang}`);
        // The studio beside it, in the same language.
        await driver.switchTo(main);
        await waitIn(driver, `document.documentElement.lang === ${JSON.stringify(lang)}`);
        await driver.run(`await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); await document.fonts.ready; return null;`);
        screenShot(`booth-beside-${lang}`);
        await driver.switchTo(booth);
      }
      await driver.run(`localStorage.setItem("dubdesk.lang", "en"); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`);
      await waitIn(driver, `document.documentElement.lang === "en"`);
      await driver.switchTo(main);
    }

    // The film plays in the studio; the booth's picture follows its clock.
    let fault = null;
    if (timing) {
      await driver.click("[data-test=play-film]");
      await waitIn(driver, `${mode} === "film"`);
      await driver.switchTo(booth);
      const samples = await followSamples(driver);
      await driver.switchTo(main);
      await driver.click("[data-test=play-film]");
      await waitIn(driver, `${mode} === "idle"`);
      console.log(`# booth follower: ${JSON.stringify(samples)}`);
      fault = followFault(samples);
    }

    // Closed, the booth gives the monitor back to the Record view, also after a poor follow.
    await closeBooth(driver, main, booth);
    const monitor = await waitIn(driver, `document.querySelector("[data-test=monitor-booth]")?.textContent.trim() === "" && document.querySelector("[data-test=record-view] [data-test=monitor] [data-test=prompter]")?.textContent`);
    assert(monitor.includes("Where were you last night?"), `the Record view's monitor shows ${monitor}`);
    // The cancelled pass keeps its journal for "Save anyway" until its project closes; closed
    // here, so that the next start lists no interrupted recording. The pass opened the
    // microphone and left its status: the journeys after this one get the studio as it starts.
    await driver.click("[data-test=back]");
    await waitIn(driver, `document.querySelector("[data-project]")`, 20000);
    await journalsEmpty(driver);
    await app.restart();
    assert(!fault, fault);
  }],
];

export const boothJourneys = [


  ["the booth window opens undecorated, moves, goes full screen and back, minimizes, is dragged and reports its state", (driver) => withWindowManager(async () => {
    const main = await driver.current();
    const call = (name, args) => driver.run(`return (${ipc})(${JSON.stringify(name)}, ${JSON.stringify(args)});`);
    const before = await driver.windows();
    await call("shell:window:destroy", { label: "booth" });
    const opened = await call("shell:webview:create_window", {
      label: "booth", title: TITLE, width: 640, height: 400, decorations: false });
    assert(opened.status === 200, `booth window: ${JSON.stringify(opened)}`);
    let booth;
    for (let i = 0; i < 100 && !booth; i++) {
      booth = (await driver.windows()).find((handle) => !before.includes(handle));
      if (!booth) await settle();
    }
    assert(booth, "no booth window handle");

    await driver.switchTo(booth);
    const op = async (name) => {
      const answer = await call("booth_window", { op: name });
      assert(answer.status === 200, `${name}: ${JSON.stringify(answer)}`);
      return JSON.stringify(answer.body);
    };
    const normal = '{"full":false,"maximized":false}';
    assert(await op("state") === normal, "state");
    assert(xprop("_NET_FRAME_EXTENTS").endsWith("= 0, 0, 0, 0"), `frame ${xprop("_NET_FRAME_EXTENTS")}`);

    // Moved by the main window; the booth's own commands do not include moving.
    await driver.switchTo(main);
    await call("shell:window:set_position", { label: "booth", x: 120, y: 90 });
    await settle();
    const position = await call("shell:window:outer_position", { label: "booth" });
    assert(JSON.stringify(position.body) === '{"x":120,"y":90}', `position ${JSON.stringify(position.body)}`);
    await driver.switchTo(booth);

    assert(await op("fullscreen") === '{"full":true,"maximized":false}', "fullscreen");
    assert(wmState().includes("_NET_WM_STATE_FULLSCREEN"), `state ${wmState()}`);
    assert(await op("fullscreen") === '{"full":true,"maximized":false}', "fullscreen again");
    assert(await op("windowed") === normal, "windowed");
    assert(!wmState().includes("_NET_WM_STATE_FULLSCREEN"), `state ${wmState()}`);
    assert(await op("toggleMaximize") === '{"full":false,"maximized":true}', "maximize");
    assert(await op("toggleMaximize") === normal, "restore");

    assert(await op("minimize") === normal, "minimize");
    assert(wmState().includes("_NET_WM_STATE_HIDDEN"), `state ${wmState()}`);
    await driver.switchTo(main);
    await call("shell:window:set_focus", { label: "booth" });
    await settle();
    assert(!wmState().includes("_NET_WM_STATE_HIDDEN"), `state ${wmState()}`);
    await driver.switchTo(booth);

    // A drag is handed to the window manager, which moves the window with the pointer until
    // a button is released: once through the command, once by a real press on the title bar.
    const pointer = (...steps) => execFileSync("xdotool", steps.map(String));
    const boothAt = async () => {
      await driver.switchTo(main);
      const at = (await call("shell:window:outer_position", { label: "booth" })).body;
      await driver.switchTo(booth);
      return at;
    };
    const drag = async (from, dx, dy) => {
      for (let step = 1; step <= 10; step++) {
        pointer("mousemove", from.x + 200 + (step * dx) / 10, from.y + 18 + (step * dy) / 10);
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      pointer("mouseup", 1);
      let to;
      for (let i = 0; i < 50; i++) {
        to = await boothAt();
        if (to.x === from.x + dx && to.y === from.y + dy) return;
        await settle();
      }
      assert(false, `dragged from ${JSON.stringify(from)} by ${dx}, ${dy} to ${JSON.stringify(to)}`);
    };
    const start = await boothAt();
    pointer("mousemove", start.x + 200, start.y + 18);
    assert(await op("drag") === normal, "drag");
    await drag(start, 100, 50);
    const pressed = await boothAt();
    pointer("mousemove", pressed.x + 200, pressed.y + 18, "mousedown", 1);
    await new Promise((resolve) => setTimeout(resolve, 2000));  // its drag reaches the window manager
    await drag(pressed, -100, -50);

    // A close request goes to the window at once, also from full screen; the window is
    // gone before its page could read the answer, so the journey only sees it go.
    assert(await op("fullscreen") === '{"full":true,"maximized":false}', "fullscreen before close");
    // The window may be gone before the driver reads the script's result.
    await driver.run(`(${ipc})("booth_window", { op: "close" }); return null;`).catch(() => {});
    await driver.switchTo(main);
    let labels;
    for (let i = 0; i < 50; i++) {
      labels = (await call("shell:window:list", {})).body;
      if (JSON.stringify(labels) === '["main"]') break;
      await settle();
    }
    assert(JSON.stringify(labels) === '["main"]', `windows ${JSON.stringify(labels)}`);
  })],
];
