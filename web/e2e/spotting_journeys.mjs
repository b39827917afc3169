// Spotting a generated 60 s film at 25 fps in the real window: the film's sound drawn in the
// Sound lane, a new line at 10 s whose window fits its text, its end dragged on the timeline so that the text no longer moves it,
// deletion and undo, all reaching script.json through the save; the clock's origin (a bad one
// refused and the field restored) and the voice level reaching film.json.
import { execFileSync } from "node:child_process";
import { mkdirSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { assert, KEY, onDisk, shoot, waitIn } from "./page.mjs";
import { litShare, readPng } from "./png.mjs";

export const SPOTTING_PROJECT = "e2e-spotting";
const FPS = 25;
const SECONDS = 60;

// A project of a generated film at 25 fps with a picture and a tone for its sound (or the
// given stereo sound expression, which then is the film's only sound: no bed), a key frame
// every `keyEvery` frames.
export function makeFilmProject(library, id, title, seconds, sound = null, keyEvery = 25, [width, height] = [160, 120]) {
  const folder = join(library, id);
  mkdirSync(folder, { recursive: true });
  writeFileSync(join(folder, "project.json"), JSON.stringify({ id, title, short: null, kind: "film",
    created: "2025-03-01T14:22:33Z", source: null, origin: null }, null, 2) + "\n");
  writeFileSync(join(folder, "film.json"), JSON.stringify({ fps: 25.0, rate: { num: FPS, den: 1 }, timecode: "00:00:00:00", vfr: false,
    frames: FPS * seconds, width, height, aspect: "landscape", voiceLufs: -16.0, voiceLevelSet: false, hasBed: sound === null, built: "e2e" }, null, 2) + "\n");
  execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y",
    "-f", "lavfi", "-i", `testsrc=size=${width}x${height}:rate=${FPS}:duration=${seconds}`,
    "-f", "lavfi", "-i", sound === null ? `sine=frequency=330:sample_rate=48000:duration=${seconds}` : `aevalsrc=${sound}:s=48000:c=stereo:d=${seconds}`,
    "-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", String(keyEvery), "-c:a", "aac", "-movflags", "+faststart", join(folder, "picture.mp4")]);
  return folder;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const frame = (driver) => driver.run(`return Number(document.querySelector("[data-test=picture-frame]")?.textContent.replace(/\\D/g, "") ?? -1);`);
const statusText = (driver) => driver.run(`return document.querySelector("[data-test=status-text]")?.textContent ?? "";`);

// A point of the timeline's canvas at a film time, inside its first lane. The canvas is
// measured once its box has held still over three looks: a view just opened may still be
// laying out, and a point taken from a box that then grows lands at another time.
async function timelinePoint(driver, seconds, laneY = 45) {
  const measure = () => driver.run(`const r = document.querySelector("[data-test=timeline] canvas.top").getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width };`);
  let rect = await measure();
  for (let still = 0, i = 0; still < 2 && i < 50; i++) {
    await sleep(100);
    const next = await measure();
    still = next.x === rect.x && next.y === rect.y && next.w === rect.w ? still + 1 : 0;
    rect = next;
  }
  return { x: Math.round(rect.x + 84 + (seconds * (rect.w - 84)) / SECONDS), y: Math.round(rect.y + laneY) };
}

// Two bands of the Sound lane in screenshot pixels, right of the lane headers: across its
// middle, where any sound draws, and near its top, which a tone at 1/8 of full scale leaves
// dark. The lane follows the one lane of windows of a film without a cast (40 px and a
// 1 px seam below the 25 px ruler) and is 48 px high.
const soundLaneBands = `const r = document.querySelector("[data-test=timeline] canvas.top").getBoundingClientRect();
  const k = devicePixelRatio; const top = r.top + 25 + 40 + 1;
  const band = (y, h) => ({ x: Math.round((r.left + 90) * k), y: Math.round(y * k), w: Math.round((r.width - 96) * k), h: Math.max(1, Math.round(h * k)) });
  return { middle: band(top + 22, 4), edge: band(top + 2, 4) };`;

async function drag(driver, from, to) {
  await driver.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
    { type: "pointerMove", origin: "viewport", x: from.x, y: from.y, duration: 0 },
    { type: "pointerDown", button: 0 },
    { type: "pointerMove", origin: "viewport", x: from.x + Math.sign(to.x - from.x) * 4, y: from.y, duration: 50 },
    { type: "pointerMove", origin: "viewport", x: to.x, y: to.y, duration: 200 },
    { type: "pointerUp", button: 0 },
  ] }]);
}

async function typeInto(driver, selector, keys) {
  await driver.click(selector);
  await driver.press([KEY.end]);
  await driver.press([...keys]);
}

export const spottingJourneys = (library) => [
  ["spotting a film: a new line fits its window to the text until its end is dragged; delete, undo, clock and voice level reach the disk", async (_driver, app) => {
    const folder = makeFilmProject(library, SPOTTING_PROJECT, "E2E spotting", SECONDS);
    const driver = await app.restart();
    await waitIn(driver, `document.querySelector('[data-project="${SPOTTING_PROJECT}"]')`, 20000);
    await driver.run(`document.querySelector('[data-project="${SPOTTING_PROJECT}"]').click();`);
    await waitIn(driver, `document.querySelector("[data-test=markup-view]")`, 20000);
    await waitIn(driver, `document.querySelector(".spotting-picture")?.readyState >= 1`, 20000);

    // The bed's peaks arrive after the view opens; until then the lane is an empty well.
    let wave = { middle: 0, edge: 1 };
    for (let i = 0; i < 50 && wave.middle < 0.9; i++) {
      const bands = await driver.run(soundLaneBands);
      const png = readPng(Buffer.from(await driver.screenshot(), "base64"));
      wave = { middle: litShare(png, bands.middle), edge: litShare(png, bands.edge) };
      if (wave.middle < 0.9) await sleep(200);
    }
    assert(wave.middle >= 0.9 && wave.edge <= 0.1, `the Sound lane's wave covers ${wave.middle} of its middle and ${wave.edge} of its top`);

    // To 10 s: a click on the ruler. The picture may settle on a neighbouring frame after a
    // seek: the frame counts once it stays put.
    const ruler = await timelinePoint(driver, 10, 12);
    await driver.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
      { type: "pointerMove", origin: "viewport", x: ruler.x, y: ruler.y, duration: 0 }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }] }]);
    await driver.run(`document.activeElement?.blur();`);
    let at = -1;
    for (let i = 0; i < 50 && (at < 0 || (await frame(driver)) !== at); i++) {
      at = await frame(driver);
      await sleep(400);
    }
    assert(Math.abs(at - 250) <= 2, `the picture is at frame ${at}`);

    // N: a line of two seconds there, which fits itself to the text typed.
    await driver.press(["n"]);
    await waitIn(driver, `document.querySelector("[data-test=line-editor]")`);
    const added = await statusText(driver);
    assert(added.includes(`Line L1 at ${(at / FPS).toFixed(2)} s`), `status ${added}`);
    const line = await onDisk(folder, "script.json", (s) => s.lines.length === 1, "the new line");
    const start = line.lines[0].window[0];
    assert(line.lines[0].window[1] === start + 2 * FPS && Math.abs(start - at) <= 1, `the new window ${line.lines[0].window} at frame ${at}`);
    await typeInto(driver, "[data-test=line-text]", "Good morning, how are you today?");
    // 13 vowels over 5.5 and a comma's pause: 2.51 s, 63 frames.
    await onDisk(folder, "script.json", (s) => s.lines[0].text === "Good morning, how are you today?" && s.lines[0].window.join() === `${start},${start + 63}`, "the fitted window");
    await shoot(driver, "spotting");

    // The end dragged two seconds later on the timeline; more text no longer moves it.
    await drag(driver, await timelinePoint(driver, (start + 63) / FPS - 0.02), await timelinePoint(driver, (start + 63) / FPS + 2));
    const dragged = await onDisk(folder, "script.json", (s) => s.lines[0].window[1] > start + 100, "the dragged end");
    const end = dragged.lines[0].window[1];
    await typeInto(driver, "[data-test=line-text]", " Fine, thanks.");
    await onDisk(folder, "script.json", (s) => s.lines[0].text.endsWith("Fine, thanks.") && s.lines[0].window[1] === end, "the text with the end kept");

    // Deleted after the question, then back with undo.
    await driver.run(`document.activeElement?.blur();`);
    await driver.press([KEY.delete]);
    await waitIn(driver, `document.querySelector("[data-test=confirm-ok]")`);
    await driver.click("[data-test=confirm-ok]");
    await onDisk(folder, "script.json", (s) => s.lines.length === 0, "the line deleted");
    await driver.press(["z"], [KEY.ctrl]);
    await onDisk(folder, "script.json", (s) => s.lines.length === 1 && s.lines[0].window[1] === end, "the line back");
    await waitIn(driver, `document.querySelector("[data-line=L1]")`);

    // A bad origin is refused and the field restored; a good one is stored.
    const origin = "[data-test=clock-origin]";
    await driver.run(`document.querySelector(${JSON.stringify(origin)}).select();`);
    await driver.click(origin);
    await driver.press(["a"], [KEY.ctrl]);
    await driver.press([..."00:00:00:30", KEY.enter]);
    await waitIn(driver, `document.querySelector("[data-test=status-text]")?.textContent.includes("The timecode 00:00:00:30 doesn't fit: HH:MM:SS:FF, frames up to 24.")`);
    assert((await driver.run(`return document.querySelector(${JSON.stringify(origin)}).value;`)) === "00:00:00:00", "the field was not restored");
    await driver.click(origin);
    await driver.press(["a"], [KEY.ctrl]);
    await driver.press([..."01:00:00:00", KEY.enter]);
    await onDisk(folder, "film.json", (f) => f.timecode === "01:00:00:00" && f.timeDisplay === "tc", "the new origin");
    await waitIn(driver, `document.querySelector("[data-test=picture-time]").textContent.startsWith("01:00:1")`);

    // The voice level.
    await driver.click("[data-test=tab-roles]");
    await driver.click('[data-lufs="-19"]');
    await onDisk(folder, "film.json", (f) => f.voiceLufs === -19 && f.voiceLevelSet === true, "the voice level");
    await waitIn(driver, `document.querySelector("[data-test=status-text]")?.textContent.includes("Voice in the film: \\u221219 LUFS.")`);
    await waitIn(driver, `document.querySelector('[data-lufs="-19"]').classList.contains("on")`);
  }],
];
