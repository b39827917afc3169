// The take list and the take editor in the real window on the private rig: a take made with
// lavfi and stored through save_take is listed with its pick, stars, timing, loudness and the
// "noise" tag of its room noise; Enter toggles the pick in session.json; the editor fades the
// whole take in and saves it as a new take, plays an edit list with a silenced stretch on the
// null sink, gives a piece to the other line at the same film position, and shows its
// failures without losing the list.
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { assert, KEY, onDisk, shoot, waitIn } from "./page.mjs";
import { blockLevels, RATE, recordMonitor, rms } from "./sound_recorder.mjs";
import { makeFilmProject } from "./spotting_journeys.mjs";

export const TAKES_PROJECT = "e2e-takelist";
const SOURCE = "L1-t1.wav";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const readJson = (file) => JSON.parse(readFileSync(file, "utf8"));
const sha1 = (file) => createHash("sha1").update(readFileSync(file)).digest("hex");
const menuItem = (label) => `[...document.querySelectorAll("[role=menuitem]")].find((item) => item.textContent.includes(${JSON.stringify(label)}))`;
const statusText = `(document.querySelector("[data-test=status-text]")?.textContent ?? "")`;
const editCount = `(document.querySelector("[data-test=editor-count]")?.textContent ?? "")`;

// Six seconds of mono 24-bit WAV: white room noise near −49 dBFS throughout and a 440 Hz tone
// at 0.3 of full scale (the source's own level is 1/8) from 1 s to 5 s.
function takeWav() {
  const folder = mkdtempSync(join(tmpdir(), "dubdesk-takelist-"));
  const file = join(folder, "take.wav");
  execFileSync("ffmpeg", ["-hide_banner", "-loglevel", "error", "-y",
    "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000:duration=6",
    "-f", "lavfi", "-i", "anoisesrc=color=white:sample_rate=48000:amplitude=0.006:duration=6:seed=7",
    "-filter_complex", "[0]volume=volume='2.4*between(t,1,5)':eval=frame[tone];[tone][1]amix=inputs=2:normalize=0",
    "-ac", "1", "-ar", "48000", "-c:a", "pcm_s24le", file]);
  const bytes = readFileSync(file);
  rmSync(folder, { recursive: true, force: true });
  return bytes;
}

// The samples of a 24-bit mono WAV.
function wavSamples(file) {
  const bytes = readFileSync(file);
  let at = 12;
  while (at + 8 <= bytes.length && bytes.toString("latin1", at, at + 4) !== "data") at += 8 + bytes.readUInt32LE(at + 4);
  const start = at + 8;
  const count = Math.floor(Math.min(bytes.readUInt32LE(at + 4), bytes.length - start) / 3);
  return Float32Array.from({ length: count }, (_, i) => bytes.readIntLE(start + 3 * i, 3) / 8388608);
}

const rmsOf = (samples, from, to) => rms(samples, Math.round(from * RATE), Math.round(to * RATE));

// A page function posting WAV bytes (base64) to save_take with the take's headers.
const postTake = `async (b64, headers) => {
  const body = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
  const encoded = Object.fromEntries(Object.entries(headers).map(([k, v]) => [k, k === "x-capture" ? v : encodeURIComponent(v)]));
  const r = await fetch("ipc://localhost/save_take", { method: "POST", headers: { "Content-Type": "application/octet-stream", ...encoded }, body });
  return { status: r.status, body: JSON.parse(await r.text()) };
}`;

async function storeTake(driver, wav, line, capture) {
  const headers = { "x-project": TAKES_PROJECT, "x-line": line, "x-capture": capture,
    "x-meta": JSON.stringify({ rate: 48000, clock: "picture", filmStart: 1.5 }) };
  const saved = await driver.run(`return (${postTake})(${JSON.stringify(wav.toString("base64"))}, ${JSON.stringify(headers)});`);
  assert(saved.status === 200, `save_take: ${JSON.stringify(saved)}`);
  return saved.body.file;
}

// A point of the editor's canvas: a time of the take (the whole take shows) in its wave area.
async function canvasPoint(driver, seconds, length = 6) {
  const r = await driver.run(`const r = document.querySelector("[data-test=editor-canvas]").getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width, h: r.height };`);
  return { x: Math.round(r.x + (seconds / length) * r.w), y: Math.round(r.y + 34 + (r.h - 34) / 2) };
}

async function pointer(driver, steps) {
  await driver.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: steps }]);
}

async function dragOver(driver, from, to) {
  const a = await canvasPoint(driver, from);
  const b = await canvasPoint(driver, to);
  await pointer(driver, [
    { type: "pointerMove", origin: "viewport", x: a.x, y: a.y, duration: 0 },
    { type: "pointerDown", button: 0 },
    { type: "pointerMove", origin: "viewport", x: a.x + 6, y: a.y, duration: 50 },
    { type: "pointerMove", origin: "viewport", x: b.x, y: b.y, duration: 150 },
    { type: "pointerUp", button: 0 },
  ]);
}

async function rowMenu(driver, take, label) {
  await driver.run(`const row = document.querySelector('[data-take="${take}"]'); const r = row.getBoundingClientRect();
    row.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: r.left + 40, clientY: r.top + 10 }));`);
  await waitIn(driver, menuItem(label));
  await driver.run(`${menuItem(label)}.click();`);
  await waitIn(driver, `!document.querySelector("[role=menu]")`);
}

const focusEditor = (driver) => driver.run(`document.querySelector("[data-test=take-editor]").focus();`);

// One language's screenshot of the window as it stands.
async function shootIn(driver, name, lang) {
  const folder = process.env.DUBDESK_SCREENSHOTS;
  if (!folder) return;
  await driver.run(`localStorage.setItem("dubdesk.lang", ${JSON.stringify(lang)}); window.dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang", newValue: ${JSON.stringify(lang)} }));`);
  await waitIn(driver, `document.documentElement.lang === ${JSON.stringify(lang)}`);
  await sleep(400);
  writeFileSync(join(folder, `${name}-${lang}.png`), Buffer.from(await driver.screenshot(), "base64"));
  await driver.run(`localStorage.setItem("dubdesk.lang", "en"); window.dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang", newValue: "en" }));`);
  await waitIn(driver, `document.documentElement.lang === "en"`);
}

export const takelistJourneys = (library) => {
  const folder = join(library, TAKES_PROJECT);
  const session = () => readJson(join(folder, "session.json"));
  let made = null;
  const wav = () => (made ??= takeWav());
  return [
    ["the Record view lists a stored take with its pick, stars, timing, loudness and noise tag; Enter clears and sets the pick", async (_driver, app) => {
      makeFilmProject(library, TAKES_PROJECT, "E2E takes", 12);
      writeFileSync(join(folder, "script.json"), JSON.stringify({
        roles: [{ id: "R1", name: "Anna" }],
        lines: [
          { id: "L1", text: "Hello there.", window: [50, 150], roleId: "R1" },
          { id: "L2", text: "And to you.", window: [175, 250], roleId: "R1" },
        ],
        revisions: [],
      }, null, 2) + "\n");
      const driver = await app.restart();
      await waitIn(driver, `document.querySelector('[data-project="${TAKES_PROJECT}"]')`, 20000);
      const file = await storeTake(driver, wav(), "L1", "0f3c2a9e-7777-4222-8333-444455556666");
      assert(file === SOURCE, `stored ${file}`);
      const stored = session();
      stored.lines = { ...stored.lines, L1: { star: SOURCE } };
      writeFileSync(join(folder, "session.json"), JSON.stringify(stored, null, 2) + "\n");

      await driver.run(`document.querySelector('[data-project="${TAKES_PROJECT}"]').click();`);
      await waitIn(driver, `document.querySelector("[data-tab=rec]")`, 20000);
      await driver.click("[data-tab=rec]");
      const row = `document.querySelector('[data-take="${SOURCE}"]')`;
      const shown = await waitIn(driver, `${row}?.querySelector("[data-test=take-timing]") && ${row}.querySelector("[data-tag=noise]") && {
        picked: !!${row}.querySelector("[data-test=take-picked]"), stars: ${row}.querySelectorAll("[data-test=take-stars] button").length,
        timing: ${row}.querySelector("[data-test=take-timing]").textContent.trim(), lufs: ${row}.querySelector("[data-test=take-lufs]")?.textContent.trim(),
        length: ${row}.querySelector("[data-test=take-length]").textContent.trim(), floor: document.querySelector("[data-test=qc-floor]")?.textContent.trim() }`, 30000);
      console.log(`# the take row: ${JSON.stringify(shown)}`);
      assert(shown.picked && shown.stars === 5 && /LUFS$/.test(shown.lufs ?? "") && shown.length === "6.0 s", `row ${JSON.stringify(shown)}`);
      assert(/^(in the window|[+\u2212]\d+ fr)$/.test(shown.timing), `timing ${shown.timing}`);
      assert(/^noise \u2212\d+ dBFS$/.test(shown.floor ?? ""), `inspector floor ${shown.floor}`);

      await driver.run(`${row}.focus();`);
      await driver.press([KEY.enter]);
      await onDisk(folder, "session.json", (s) => !s.lines?.L1?.star, "the pick cleared in session.json", 15000);
      await waitIn(driver, `!${row}.querySelector("[data-test=take-picked]")`);
      await driver.press([KEY.enter]);
      await onDisk(folder, "session.json", (s) => s.lines?.L1?.star === SOURCE, "the pick set again in session.json", 15000);
      await waitIn(driver, `${row}.querySelector("[data-test=take-picked]")`);
      await shoot(driver, "take-list");
    }],

    ["the row's menu opens the editor; a double click, Fade in and Save as take store a faded new take of kind edit", async (driver) => {
      const before = sha1(join(folder, "takes", SOURCE));
      await rowMenu(driver, SOURCE, "Edit the take");
      await waitIn(driver, `document.querySelector("[data-test=editor-canvas]")`, 20000);
      const middle = await canvasPoint(driver, 3);
      await pointer(driver, [
        { type: "pointerMove", origin: "viewport", x: middle.x, y: middle.y, duration: 0 },
        { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 },
        { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 },
      ]);
      const sel = await waitIn(driver, `document.querySelector("[data-test=editor-sel]").textContent.startsWith("0.000–6.000") && document.querySelector("[data-test=editor-sel]").textContent`);
      assert(sel === "0.000–6.000 · 6.000 s", `selection ${sel}`);
      await driver.click("[data-test=editor-fadein]");
      await waitIn(driver, `${editCount} === "1 edit"`);

      await driver.click("[data-test=editor-save]");
      await onDisk(folder, "session.json", (s) => Object.values(s.takes).some((m) => m.kind === "edit"), "an edited take in session.json", 30000);
      const [file, meta] = Object.entries(session().takes).find(([, m]) => m.kind === "edit");
      console.log(`# the edited take: ${file} ${JSON.stringify({ source: meta.source, edits: meta.edits })}`);
      assert(file.startsWith("L1-t") && file !== SOURCE && meta.source === SOURCE, `edited take ${file} ${JSON.stringify(meta)}`);
      assert(JSON.stringify(meta.edits) === JSON.stringify([{ op: "fadein", from: 0, to: 6 }]), `edits ${JSON.stringify(meta.edits)}`);
      assert(sha1(join(folder, "takes", SOURCE)) === before, "the source take changed");
      const source = wavSamples(join(folder, "takes", SOURCE));
      const faded = wavSamples(join(folder, "takes", file));
      const early = rmsOf(faded, 1.1, 1.4) / rmsOf(source, 1.1, 1.4);
      const late = rmsOf(faded, 4.5, 4.9) / rmsOf(source, 4.5, 4.9);
      console.log(`# faded against the source: ${early.toFixed(3)} at 1.1–1.4 s, ${late.toFixed(3)} at 4.5–4.9 s`);
      assert(early > 0.1 && early < 0.35 && late > 0.65 && late < 0.9, `fade ratios ${early} ${late}`);
      await waitIn(driver, `${statusText}.includes("itself is unchanged")`, 10000);
    }],

    ["Space previews an edit list with Silence over a stretch: the null sink hears sound, silence there, sound again", async (driver) => {
      await focusEditor(driver);
      await driver.press(["z"], [KEY.ctrl]);
      await waitIn(driver, `${editCount} === "no edits"`);
      await dragOver(driver, 2, 3);
      await driver.click("[data-test=editor-silence]");
      await waitIn(driver, `${editCount} === "1 edit"`);
      // A click at the very start sets where listening starts.
      const start = await canvasPoint(driver, 0.01);
      await pointer(driver, [{ type: "pointerMove", origin: "viewport", x: start.x, y: start.y, duration: 0 }, { type: "pointerDown", button: 0 }, { type: "pointerUp", button: 0 }]);
      // The editor in English with the waveform, in Ukrainian with the spectrum.
      await shootIn(driver, "take-editor", "en");
      await driver.click("[data-test=editor-spec]");
      await waitIn(driver, `document.querySelector("[data-test=editor-canvas]")?.dataset.spectrum === "ready"`, 20000);
      await shootIn(driver, "take-editor", "uk");
      await driver.click("[data-test=editor-wave]");
      await focusEditor(driver);
      const recorder = recordMonitor();
      await sleep(300);
      await driver.press([" "]);
      await waitIn(driver, `document.querySelector("[data-test=editor-preview]")?.classList.contains("on")`, 20000);
      await sleep(5500);
      const { left } = await recorder.stop();
      const levels = blockLevels(left);
      const silent = levels.map((db, k) => (db < -60 ? k : -1)).filter((k) => k >= 0);
      const sounding = levels.filter((db) => db > -40).length;
      // The longest run of silent blocks; a busy machine's output may drop a block or two
      // elsewhere, which the voice journeys are left to judge.
      const runs = silent.reduce((all, k) => (all.length && all.at(-1).at(-1) === k - 1 ? all.at(-1).push(k) : all.push([k]), all), []);
      const run = runs.reduce((a, b) => (b.length > a.length ? b : a), []);
      console.log(`# preview: ${levels.length} blocks of 20 ms from the first sound to the last, ${silent.length} silent (the longest run ${run[0]}–${run.at(-1)}), ${sounding} sounding`);
      // The tone sounds for a second, the silence covers 2–3 s in one run, and the tone sounds
      // on for two seconds more.
      assert(run.length >= 40 && run.length <= 60 && silent.length - run.length <= 3, `silent blocks ${silent}`);
      assert(run[0] >= 40 && levels.length - run.at(-1) >= 90, `the silence at blocks ${run[0]}–${run.at(-1)} of ${levels.length}`);
      assert(sounding + silent.length >= levels.length - 6, `${sounding} sounding and ${silent.length} silent of ${levels.length} blocks`);
      // The preview's end puts the idle text on the status line: the next journey reads it.
      await waitIn(driver, `!document.querySelector("[data-test=editor-preview]")?.classList.contains("on")`, 20000);
    }],

    ["Give to line… makes a piece the other line's take at the same film position", async (driver) => {
      await dragOver(driver, 2, 3.5);
      const sel = await driver.run(`return document.querySelector("[data-test=editor-sel]").textContent;`);
      const [from] = sel.split("–").map((part) => Number.parseFloat(part));
      await driver.click("[data-test=editor-give]");
      await waitIn(driver, menuItem("L2  And to you."));
      await driver.run(`${menuItem("L2  And to you.")}.click();`);
      await onDisk(folder, "session.json", (s) => s.takes["L2-t1.wav"] !== undefined, "L2's new take in session.json", 30000);
      const given = session().takes["L2-t1.wav"];
      console.log(`# given: ${JSON.stringify({ filmStart: given.filmStart, kind: given.kind })} from a selection starting at ${from} s`);
      // The source sits at 1.5 s in the film, so the piece keeps 1.5 s + its start.
      assert(Math.abs(given.filmStart - (1.5 + from)) < 0.002, `film start ${given.filmStart}, selection from ${from}`);
      await waitIn(driver, `${statusText}.includes("is now take L2-t1 of line L2")`, 10000);
    }],

    ["whole-take deletion answers edit.empty for the preview and the render and keeps the list; the editor closes with its line", async (driver) => {
      await focusEditor(driver);
      await driver.press(["a"], [KEY.ctrl]);
      await driver.press([KEY.delete]);
      await waitIn(driver, `${editCount} === "2 edits"`);
      await driver.press([" "]);
      await waitIn(driver, `${statusText} === "The edits can't be previewed: The edit leaves nothing of the take"`, 20000);
      await driver.click("[data-test=editor-save]");
      await waitIn(driver, `${statusText} === "The edits couldn't be rendered: The edit leaves nothing of the take"`, 20000);
      assert((await driver.run(`return ${editCount};`)) === "2 edits", "the list changed after the failures");
      await driver.click("[data-cue=L2]");
      await waitIn(driver, `!document.querySelector("[data-test=take-editor]") && document.querySelector("[data-test=record-timeline]")`);
    }],

    ["a take file removed behind the studio's back shows no timing and Take … didn't open in the editor", async (driver) => {
      const gone = await storeTake(driver, wav(), "L1", "0f3c2a9e-8888-4222-8333-444455556666");
      // Trashing L2's take makes the page list the takes again, the new one among them.
      await rowMenu(driver, "L2-t1.wav", "Move to trash");
      await waitIn(driver, `!document.querySelector('[data-take="L2-t1.wav"]')`, 10000);
      rmSync(join(folder, "takes", gone));
      assert(!existsSync(join(folder, "takes", gone)), "the take is still there");
      await driver.click("[data-cue=L1]");
      await waitIn(driver, `document.querySelector('[data-take="${gone}"]')`, 10000);
      await rowMenu(driver, gone, "Edit the take");
      const shown = await waitIn(driver, `document.querySelector("[data-test=editor-failed]")?.textContent`, 20000);
      assert(shown.startsWith(`Take ${gone.replace(".wav", "")} didn't open: `), `editor ${shown}`);
      const timing = await driver.run(`return !!document.querySelector('[data-take="${gone}"] [data-test=take-timing]');`);
      assert(!timing, "a take that does not decode shows a timing");
      await driver.click("[data-test=editor-close]");
    }],
  ];
};
