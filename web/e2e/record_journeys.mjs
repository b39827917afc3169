// The Record view in the real window: a project with a cast and a picture opens in
// Spotting and switches to Record, where the line list's column is dragged wider and a pass
// option is changed, both kept in the stored preferences.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { assert, shoot, waitIn } from "./page.mjs";
import { colourShare, litShare, readPng } from "./png.mjs";
import { makeFilmProject } from "./spotting_journeys.mjs";

export const RECORD_PROJECT = "e2e-record";
const SECONDS = 20;

function makeRecordProject(library) {
  // One key frame for the whole film: a still decoded without it shows grey.
  const folder = makeFilmProject(library, RECORD_PROJECT, "E2E record", SECONDS, null, SECONDS * 25);
  writeFileSync(join(folder, "script.json"), JSON.stringify({
    roles: [{ id: "R1", name: "Anna", actor: "Iryna" }, { id: "R2", name: "Petro" }],
    lines: [
      { id: "L1", text: "Good morning, how are you today?", window: [50, 110], roleId: "R1" },
      { id: "L2", text: "Fine, thanks. And you?", window: [130, 180], roleId: "R2", note: "HARD: on the door slam" },
      { id: "L3", text: "Never better.", window: [200, 240], roleId: "R1" },
    ],
    revisions: [],
  }, null, 2) + "\n");
}

// The middle of the picture the monitor shows, in screenshot pixels: its content box (the
// element keeps the film's aspect inside its own) less a fifth at each side.
const monitorPicture = `const v = document.querySelector("[data-test=monitor] video");
  const r = v.getBoundingClientRect(); const k = devicePixelRatio;
  const scale = Math.min(r.width / v.videoWidth, r.height / v.videoHeight);
  const w = v.videoWidth * scale, h = v.videoHeight * scale;
  const x = r.left + (r.width - w) / 2, y = r.top + (r.height - h) / 2;
  return { x: Math.round((x + w / 5) * k), y: Math.round((y + h / 5) * k), w: Math.round((w * 3 / 5) * k), h: Math.round((h * 3 / 5) * k) };`;

// The readouts that do not fit their row or the meter column when each shows its widest
// figure (measured at once, before the bridge writes its own again).
const cutReadouts = `const column = document.querySelector("[data-test=meter-bridge]").getBoundingClientRect();
  const figures = [...document.querySelectorAll("[data-readout] dd")];
  const shown = figures.map((figure) => figure.textContent);
  for (const figure of figures) figure.textContent = "\u221299.9";
  const cut = [...document.querySelectorAll("[data-readout]")].filter((row) => {
    const r = row.getBoundingClientRect();
    return row.scrollWidth > row.clientWidth || r.left < column.left || r.right > column.right
      || [...row.children].some((part) => part.getBoundingClientRect().right > r.right + 0.5);
  }).map((row) => row.dataset.readout + ": " + row.textContent);
  figures.forEach((figure, i) => (figure.textContent = shown[i]));
  return cut;`;

// The Picture lane in screenshot pixels, right of the lane headers: the first lane (34 px)
// below the 25 px ruler, less 4 px at its top and bottom.
export const pictureLane = `const r = document.querySelector("[data-test=record-timeline] canvas.top").getBoundingClientRect();
  const k = devicePixelRatio;
  return { x: Math.round((r.left + 90) * k), y: Math.round((r.top + 29) * k), w: Math.round((r.width - 96) * k), h: Math.round(26 * k) };`;

const storedPrefs = `JSON.parse(localStorage.getItem("dubdesk.prefs.v2") ?? "{}")`;
const widthOf = (selector) => `Math.round(document.querySelector(${JSON.stringify(selector)}).getBoundingClientRect().width)`;

export const recordJourneys = (library) => [
  ["the Record view: a column dragged wider and a pass option changed are kept in the preferences", async (_driver, app) => {
    makeRecordProject(library);
    const driver = await app.restart();
    await waitIn(driver, `document.querySelector('[data-project="${RECORD_PROJECT}"]')`, 20000);
    await driver.run(`document.querySelector('[data-project="${RECORD_PROJECT}"]').click();`);
    // The studio opens in the workspace last used: from Spotting to Record.
    await waitIn(driver, `document.querySelector("[data-test=markup-view], [data-test=record-view]")`, 20000);
    await driver.click("[data-tab=markup]");
    await waitIn(driver, `document.querySelector("[data-test=markup-view]")`, 20000);
    await driver.click("[data-tab=rec]");
    await waitIn(driver, `document.querySelector("[data-test=record-view]") && document.querySelector("[data-cue=L3]")`, 20000);
    const prompt = await waitIn(driver, `document.querySelector("[data-test=monitor] [data-test=prompter]")?.textContent`);
    assert(prompt.includes("Good morning, how are you today?") && prompt.includes("Fine, thanks."), `the prompter shows ${prompt}`);

    // The line list's seam dragged 80 px to the right.
    const cues = "[data-test=record-view] .top-row > .column:first-child";
    const before = await driver.run(`return ${widthOf(cues)};`);
    assert(before === 224, `the line list starts ${before} px wide`);
    const seam = await driver.run(`const r = document.querySelector("[data-splitter=cues]").getBoundingClientRect(); return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };`);
    await driver.actions([{ type: "pointer", id: "mouse", parameters: { pointerType: "mouse" }, actions: [
      { type: "pointerMove", origin: "viewport", x: seam.x, y: seam.y, duration: 0 },
      { type: "pointerDown", button: 0 },
      { type: "pointerMove", origin: "viewport", x: seam.x + 40, y: seam.y, duration: 100 },
      { type: "pointerMove", origin: "viewport", x: seam.x + 80, y: seam.y, duration: 100 },
      { type: "pointerUp", button: 0 },
    ] }]);
    await waitIn(driver, `${storedPrefs}.layout?.rec?.cues === 304`);
    const after = await driver.run(`return ${widthOf(cues)};`);
    assert(after === 304, `the line list is ${after} px wide after the drag`);

    // Pre-roll 4 s in the pass options: stored, and the count-in line follows.
    await driver.click("[data-test=pass-options-button]");
    await waitIn(driver, `document.querySelector("[data-test=pass-options]")`);
    await driver.click('[data-option=preroll] [data-value="4"]');
    await waitIn(driver, `${storedPrefs}.preroll === 4`);
    const countIn = await waitIn(driver, `document.querySelector("[data-test=count-in]")?.textContent.includes("Count-in 4.0 s") && document.querySelector("[data-test=count-in]").textContent`);
    assert(countIn === "Count-in 4.0 s, a beep every 0.63 s", `count-in ${countIn}`);
    assert(await driver.run(`return document.querySelector('[data-option=preroll] [data-value="4"]').classList.contains("on");`), "the chosen pre-roll is not shown as chosen");

    await driver.click("[data-test=pass-options-button]");
    await waitIn(driver, `!document.querySelector("[data-test=pass-options]")`);
  }],

  ["the Record view: each opening shows the frame where the picture stands, and the meter readouts whole", async (driver) => {
    // The project of the journey before, open in Record.
    await waitIn(driver, `document.querySelector("[data-test=record-view]")`, 20000);
    for (let opening = 1; opening <= 3; opening++) {
      await driver.click("[data-tab=markup]");
      await waitIn(driver, `document.querySelector("[data-test=markup-view]")`, 20000);
      await driver.click("[data-tab=rec]");
      await waitIn(driver, `document.querySelector("[data-test=monitor] video")?.readyState >= 2`, 20000);
      // Drawing takes a frame or two after the element is in place, and on a busy machine a
      // seek to where the picture stands a moment more: a black monitor stays black.
      let lit = 0;
      for (let look = 0; look < 10 && lit <= 0.5; look++) {
        await new Promise((r) => setTimeout(r, 500));
        const box = await driver.run(monitorPicture);
        lit = litShare(readPng(Buffer.from(await driver.screenshot(), "base64")), box);
      }
      assert(lit > 0.5, `opening ${opening}: ${Math.round(lit * 100)} % of the monitor's picture is lit`);
    }
    for (const lang of ["en", "uk"]) {
      await driver.run(`localStorage.setItem("dubdesk.lang", ${JSON.stringify(lang)}); window.dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang", newValue: ${JSON.stringify(lang)} }));`);
      await waitIn(driver, `document.documentElement.lang === ${JSON.stringify(lang)}`);
      const width = await driver.run(`return Math.round(document.querySelector("[data-test=meter-bridge]").getBoundingClientRect().width);`);
      const cut = await driver.run(cutReadouts);
      assert(cut.length === 0, `${lang}, a meter column ${width} px wide cuts ${cut.join("; ")}`);
    }
    await driver.run(`localStorage.setItem("dubdesk.lang", "en"); window.dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang", newValue: "en" }));`);
    await waitIn(driver, `document.documentElement.lang === "en"`);

    // The Picture lane's stills are whole frames of the test picture, its colour bars over
    // most of each, not grey frames with coloured dashes. They arrive after the view opens.
    let coloured = 0;
    for (let i = 0; i < 100 && coloured < 0.5; i++) {
      const lane = await driver.run(pictureLane);
      coloured = colourShare(readPng(Buffer.from(await driver.screenshot(), "base64")), lane);
      if (coloured < 0.5) await new Promise((r) => setTimeout(r, 200));
    }
    assert(coloured >= 0.5, `${Math.round(coloured * 100)} % of the Picture lane is coloured`);
    await shoot(driver, "record");
  }],
];
