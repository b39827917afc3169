// The Record view in the real window: a project with a cast and a picture opens in
// Spotting and switches to Record, where the line list's column is dragged wider and a pass
// option is changed, both kept in the stored preferences.
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { assert, waitIn } from "./page.mjs";
import { makeFilmProject } from "./spotting_journeys.mjs";

export const RECORD_PROJECT = "e2e-record";
const SECONDS = 20;

function makeRecordProject(library) {
  const folder = makeFilmProject(library, RECORD_PROJECT, "E2E record", SECONDS);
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
];
