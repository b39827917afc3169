// Revisions, auto spotting and comps in the real window: a conform read from a CMX3600 list
// picked in the desktop's file chooser moves, cuts and removes lines in script.json and moves
// their takes in session.json, and Ctrl+Z takes both back; the report is saved as CSV through
// the save dialog; Auto spotting lists the packs it needs; Shift-drags over two takes' lanes
// build a comp take through render_comp.
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { docShot } from "./frame_journeys.mjs";
import { answerFileDialog, assert, KEY, onDisk, waitIn } from "./page.mjs";
import { colourShare, readPng } from "./png.mjs";
import { pictureLane } from "./record_journeys.mjs";
import { makeFilmProject } from "./spotting_journeys.mjs";
import { upload } from "./take_journeys.mjs";

export const REVISIONS_PROJECT = "e2e-revisions";
export const COMP_PROJECT = "e2e-comp";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const statusText = `(document.querySelector("[data-test=status-text]")?.textContent ?? "")`;
const readJson = (file) => JSON.parse(readFileSync(file, "utf8"));

// Event 1 moves 8…14 s two seconds later, event 2 moves 40…55 s two seconds earlier; what
// lies between (30 s) is no longer in the cut.
const CUT = `TITLE: CUT 2
FCM: NON-DROP FRAME

001  AX       V     C        00:00:08:00 00:00:14:00 00:00:10:00 00:00:16:00
002  AX       V     C        00:00:40:00 00:00:55:00 00:00:38:00 00:00:53:00
`;
// The same event played at another length.
const SPEED = `TITLE: SPEED
FCM: NON-DROP FRAME

001  AX       V     C        00:00:08:00 00:00:14:00 00:00:10:00 00:00:17:00
`;

async function storeTake(driver, project, line, filmStart, seconds = 3) {
  const headers = { "x-project": project, "x-line": line, "x-capture": crypto.randomUUID(), "x-meta": JSON.stringify({ rate: 48000, clock: "picture", filmStart }) };
  const saved = await driver.run(`return (${upload})("save_take", ${JSON.stringify(headers)}, ${seconds});`);
  assert(saved.status === 200, `save_take ${line}: ${JSON.stringify(saved)}`);
  return saved.body.file;
}

async function openProjectView(driver, project, view) {
  await driver.run(`document.querySelector('[data-project="${project}"]').click();`);
  await waitIn(driver, `document.querySelector("[data-tab=${view}]")`, 20000);
  await driver.click(`[data-tab=${view}]`);
}

// Both languages' shots of the window as it stands, for the documentation.
async function docShots(driver, name) {
  if (!process.env.DUBDESK_DOCS_SHOTS) return;
  for (const lang of ["uk", "en"]) {
    await driver.run(`localStorage.setItem("dubdesk.lang", ${JSON.stringify(lang)}); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`);
    await waitIn(driver, `document.documentElement.lang === ${JSON.stringify(lang)}`);
    await sleep(300);
    await docShot(driver, `${name}-${lang}`);
  }
}

// A Shift-drag across film seconds [t0, t1) at a height of the Record timeline's canvas.
async function shiftDrag(driver, dur, t0, t1, y) {
  const r = await driver.run(`const r = document.querySelector("[data-test=record-timeline] canvas.top").getBoundingClientRect(); return { x: r.left, y: r.top, w: r.width };`);
  const x = (t) => Math.round(r.x + 84 + (t * (r.w - 84)) / dur);
  const at = Math.round(r.y + y);
  await driver.actions([
    { type: "key", id: "keyboard", actions: [{ type: "keyDown", value: KEY.shift }, { type: "pause" }, { type: "pause" }, { type: "pause" }, { type: "pause" }, { type: "keyUp", value: KEY.shift }] },
    { type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
      { type: "pointerMove", origin: "viewport", x: x(t0), y: at, duration: 0 },
      { type: "pointerDown", button: 0 },
      { type: "pointerMove", origin: "viewport", x: x(t0) + 6, y: at, duration: 50 },
      { type: "pointerMove", origin: "viewport", x: x(t1), y: at, duration: 200 },
      { type: "pointerUp", button: 0 },
      { type: "pause" },
    ] },
  ]);
}

export const revisionsJourneys = (library, shots) => [
  ["a conform from an EDL moves, cuts and removes lines and their takes, and Ctrl+Z restores both documents; the report is saved as CSV", async (_driver, app) => {
    const folder = makeFilmProject(library, REVISIONS_PROJECT, "E2E revisions", 60);
    writeFileSync(join(folder, "script.json"), JSON.stringify({
      roles: [{ id: "R1", name: "Anna", actor: "Iryna" }],
      lines: [
        { id: "L1", text: "Moves later.", window: [250, 300], roleId: "R1" },
        { id: "L2", text: "Left out, with a take.", window: [750, 800], roleId: "R1" },
        { id: "L4", text: "Left out, without takes.", window: [875, 900] },
        { id: "L3", text: "Moves earlier.", window: [1250, 1300], roleId: "R1" },
      ],
      revisions: [],
    }, null, 2) + "\n");
    const driver = await app.restart();
    await waitIn(driver, `document.querySelector('[data-project="${REVISIONS_PROJECT}"]')`, 20000);
    for (const [line, at] of [["L1", 10], ["L2", 30], ["L3", 50]]) await storeTake(driver, REVISIONS_PROJECT, line, at, 1);
    await openProjectView(driver, REVISIONS_PROJECT, "markup");
    await waitIn(driver, `document.querySelector("[data-test=markup-view]")`, 20000);

    await driver.click("[data-test=open-revisions]");
    await waitIn(driver, `document.querySelector("[data-test=revisions]")`);
    await driver.click("[data-test=revisions-conform]");
    const speed = join(shots, "speed.edl");
    const cut = join(shots, "cut2.edl");
    writeFileSync(speed, SPEED);
    writeFileSync(cut, CUT);

    // A list with a speed change is refused on the tab's error line.
    await driver.click("[data-test=from-edl]");
    await answerFileDialog("Edit decision list", speed);
    const refused = await waitIn(driver, `document.querySelector("[data-test=conform-error]")?.textContent`, 20000);
    assert(refused.includes("Event 001") && refused.includes("speed change"), `the error line ${refused}`);

    await driver.click("[data-test=from-edl]");
    await answerFileDialog("Edit decision list", cut);
    const summary = await waitIn(driver, `document.querySelector("[data-test=edl-name]") && document.querySelector("[data-test=conform-summary]")?.textContent`, 20000);
    assert(summary.includes("2 lines move") && summary.includes("takes with them 2") && summary.includes("outside the new cut with takes 1") && summary.includes("removed without takes 1"), `the preview ${summary}`);
    await docShots(driver, "revisions-conform");

    await driver.click("[data-test=conform]");
    const script = await onDisk(folder, "script.json", (s) => s.revisions?.length === 1, "the conform's revision", 15000);
    const byId = Object.fromEntries(script.lines.map((l) => [l.id, l]));
    assert(script.revisions[0].kind === "conform" && script.revisions[0].from === "cut2.edl" && script.revisions[0].changed === 2 && script.revisions[0].removed === 2, `revision ${JSON.stringify(script.revisions)}`);
    assert(byId.L1.window.join() === "300,350" && byId.L1.rev === 1 && byId.L1.was.window.join() === "250,300", `L1 ${JSON.stringify(byId.L1)}`);
    assert(byId.L3.window.join() === "1200,1250" && byId.L3.rev === 1 && byId.L3.was.window.join() === "1250,1300", `L3 ${JSON.stringify(byId.L3)}`);
    assert(byId.L2.cut === 1 && byId.L2.window.join() === "750,800" && !byId.L4, `L2 ${JSON.stringify(byId.L2)}, L4 ${JSON.stringify(byId.L4)}`);
    const moved = await onDisk(folder, "session.json", (s) => s.takes["L1-t1.wav"]?.filmStart === 12, "the takes moved");
    assert(moved.takes["L3-t1.wav"].filmStart === 48 && moved.takes["L2-t1.wav"].filmStart === 30, `takes ${JSON.stringify(moved.takes)}`);
    await waitIn(driver, `${statusText}.includes("Conformed: moved 2 lines and 2 takes.")`);
    // The log shows the conform and the lines of its revision.
    await driver.click("[data-test=revisions-log]");
    const log = await waitIn(driver, `document.querySelector("[data-test=revision-log]")?.innerText`);
    assert(log.includes("Conform · cut2.edl") && log.includes("+0 ~2 −2"), `the log ${log}`);
    const tagged = await driver.run(`return [...document.querySelectorAll("[data-test=rev-line]")].map((b) => b.textContent.replace(/\\s+/g, " ").trim());`);
    assert(JSON.stringify(tagged) === JSON.stringify(["changed L1 Moves later.", "cut L2 Left out, with a take.", "changed L3 Moves earlier."]), `the revision's lines ${JSON.stringify(tagged)}`);

    // Ctrl+Z outside the dialog takes the conform back in both documents.
    await driver.press([KEY.escape]);
    await waitIn(driver, `!document.querySelector("[data-test=revisions]")`);
    await driver.run(`document.activeElement?.blur();`);
    await driver.press(["z"], [KEY.ctrl]);
    await onDisk(folder, "script.json", (s) => s.revisions.length === 0 && s.lines.length === 4 && s.lines[0].window.join() === "250,300", "the conform undone");
    await onDisk(folder, "session.json", (s) => s.takes["L1-t1.wav"].filmStart === 10 && s.takes["L3-t1.wav"].filmStart === 50, "the takes back");

    // The report, saved as CSV through the save dialog.
    await driver.click("[data-test=open-revisions]");
    await driver.click("[data-test=revisions-report]");
    const done = await waitIn(driver, `document.querySelector("[data-test=report-done]")?.textContent`, 20000);
    assert(done === "Done 0 / 4", `the report's header ${done}`);
    const csv = join(shots, "report.csv");
    await driver.click("[data-test=export-csv]");
    await answerFileDialog("Session report", csv);
    await waitIn(driver, `${statusText}.includes("Session report saved: report.csv.")`, 20000);
    assert(existsSync(csv) && readFileSync(csv, "utf8").includes("Actor"), `report.csv: ${existsSync(csv) && readFileSync(csv, "utf8").slice(0, 200)}`);
    await driver.press([KEY.escape]);
  }],

  ["Auto spotting lists the packs it needs with their sizes and leaves the run disabled", async (driver) => {
    await waitIn(driver, `document.querySelector("[data-test=open-auto-markup]")`, 20000);
    await driver.click("[data-test=open-auto-markup]");
    const packs = await waitIn(driver, `document.querySelectorAll("[data-test=auto-pack]").length === 2 && [...document.querySelectorAll("[data-test=auto-pack]")].map((p) => p.textContent.trim())`, 20000);
    assert(/^Recognition · 911 MB · 911 MB missing$/.test(packs[0]) && /^Draft translation · 1\.7 GB · 1\.7 GB missing$/.test(packs[1]), `packs ${JSON.stringify(packs)}`);
    const download = await driver.run(`return document.querySelector("[data-test=auto-download]").textContent.trim();`);
    assert(download === "Download 2.6 GB", `download ${download}`);
    assert(await driver.run(`return document.querySelector("[data-test=auto-run]").disabled;`), "the run is enabled without models");
    await docShots(driver, "auto-spotting");
    await driver.press([KEY.escape]);
  }],

  ["Shift-drags over two takes' lanes put a comp draft together and Build stores its take", async (_driver, app) => {
    const folder = makeFilmProject(library, COMP_PROJECT, "E2E comp", 12, "0");
    writeFileSync(join(folder, "script.json"), JSON.stringify({ roles: [], lines: [{ id: "L1", text: "Put together.", window: [50, 150] }], revisions: [] }, null, 2) + "\n");
    const driver = await app.restart();
    await waitIn(driver, `document.querySelector('[data-project="${COMP_PROJECT}"]')`, 20000);
    await storeTake(driver, COMP_PROJECT, "L1", 2);
    await storeTake(driver, COMP_PROJECT, "L1", 2);
    await openProjectView(driver, COMP_PROJECT, "rec");
    await waitIn(driver, `document.querySelector("[data-test=record-view]") && document.querySelector("[data-cue=L1]")`, 20000);
    // A taller timeline, its seam dragged 160 px up, holds every lane.
    const seam = await driver.run(`const r = document.querySelector("[data-splitter=timeline]").getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
    await driver.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
      { type: "pointerMove", origin: "viewport", x: seam.x, y: seam.y, duration: 0 }, { type: "pointerDown", button: 0 },
      { type: "pointerMove", origin: "viewport", x: seam.x, y: seam.y - 160, duration: 200 }, { type: "pointerUp", button: 0 }] }]);
    // The lanes settle once the Picture lane has its stills and the film's sound its peaks:
    // picture, lines, sound, voices, then the takes newest first (take 2 at 137 px, take 1 at
    // 168 px below the canvas top).
    let coloured = 0;
    for (let i = 0; i < 100 && coloured < 0.5; i++) {
      coloured = colourShare(readPng(Buffer.from(await driver.screenshot(), "base64")), await driver.run(pictureLane));
      if (coloured < 0.5) await sleep(200);
    }
    assert(coloured >= 0.5, "the Picture lane has no stills");
    await sleep(1000);
    await shiftDrag(driver, 12, 2.3, 3.5, 183);
    await waitIn(driver, `document.querySelector("[data-test=comp-build]")?.textContent.includes("· 1")`);
    // The comp lane (30 px) now sits above the takes: take 2's lane is where take 1's was.
    await shiftDrag(driver, 12, 3.2, 4.5, 183);
    await waitIn(driver, `document.querySelector("[data-test=comp-build]")?.textContent.includes("· 2")`);
    await docShots(driver, "comp-draft");

    await driver.click("[data-test=comp-build]");
    await waitIn(driver, `${statusText}.includes("Comp rendered: take 3 from 2 phrases.")`, 30000);
    const session = await onDisk(folder, "session.json", (s) => s.takes["L1-t3.wav"]?.kind === "comp", "the comp take");
    const recipe = session.takes["L1-t3.wav"].recipe;
    assert(recipe.length === 2 && recipe[0].take === "L1-t1.wav" && recipe[1].take === "L1-t2.wav" && recipe[0].at === 0, `recipe ${JSON.stringify(recipe)}`);
    assert(existsSync(join(folder, "takes", "L1-t3.wav")), "no comp take file");
    assert(!(await driver.run(`return !!document.querySelector("[data-test=comp-build]");`)), "the draft stayed");
    const take = readJson(join(folder, "session.json")).takes["L1-t3.wav"];
    assert(Math.abs(take.filmStart - 2.3) < 0.05, `the comp's film start ${take.filmStart}`);

    // The new take is selected: its inspector's "Test" is there, disabled, naming the missing
    // Recognition pack.
    const test = await waitIn(driver, `document.querySelector("[data-test=proof-test]")?.textContent.trim()`, 10000);
    assert(test === "Test" && (await driver.run(`return document.querySelector("[data-test=proof-test]").disabled;`)), `the inspector's check ${test}`);
    const need = await driver.run(`return document.querySelector("[data-test=proof-need]")?.textContent;`);
    assert(need === "Needs the Recognition pack: download it in Spotting, in Auto spotting", `the inspector says ${need}`);
  }],
];
