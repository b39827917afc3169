// The Sound view's voice chain in the real window: a project with a picked take renders B,
// a preset lands in session.json and Ctrl+Z takes it back in one step, a preset saved under
// a name is in the library's presets.json, A and B are heard on the rig's null sink without
// a gap at the switch, and the cast panel's button edits the role's own sound.
import { mkdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { assert, KEY, onDisk, shoot, waitIn } from "./page.mjs";
import { blockLevels, recordMonitor } from "./sound_recorder.mjs";
import { makeFilmProject } from "./spotting_journeys.mjs";
import { upload } from "./take_journeys.mjs";

export const VOICE_PROJECT = "e2e-voice";
const CAPTURE = "0f3c2a9e-5555-4222-8333-444455556666";
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const readJson = (file) => JSON.parse(readFileSync(file, "utf8"));
const menuItem = (label) => `[...document.querySelectorAll("[role=menuitem]")].find((item) => item.textContent.includes(${JSON.stringify(label)}))`;
const status = `(document.querySelector("[data-test=ab-status]")?.textContent ?? "")`;

async function chooseFromMenu(driver, opener, label) {
  await driver.click(opener);
  await waitIn(driver, menuItem(label));
  await driver.run(`${menuItem(label)}.click();`);
  await waitIn(driver, `!document.querySelector("[role=menu]")`);
}

export const voiceJourneys = (library) => [
  ["the voice chain renders B, a preset lands in session.json and Ctrl+Z takes it back in one step", async (_driver, app) => {
    const folder = makeFilmProject(library, VOICE_PROJECT, "E2E voice", 10);
    writeFileSync(join(folder, "script.json"), JSON.stringify({
      roles: [{ id: "R1", name: "Anna" }],
      lines: [{ id: "L1", text: "Hello there.", window: [25, 100], roleId: "R1" }],
      revisions: [],
    }, null, 2) + "\n");
    const driver = await app.restart();
    await waitIn(driver, `document.querySelector('[data-project="${VOICE_PROJECT}"]')`, 20000);
    const headers = { "x-project": VOICE_PROJECT, "x-line": "L1", "x-capture": CAPTURE, "x-meta": JSON.stringify({ rate: 48000, clock: "none" }) };
    const saved = await driver.run(`return (${upload})("save_take", ${JSON.stringify(headers)}, 3);`);
    assert(saved.status === 200, `save_take: ${JSON.stringify(saved)}`);
    const take = saved.body.file;
    // The take is the line's pick before the project opens.
    const sessionFile = join(folder, "session.json");
    const session = readJson(sessionFile);
    session.lines = { ...session.lines, L1: { ...session.lines?.L1, star: take } };
    writeFileSync(sessionFile, JSON.stringify(session, null, 2) + "\n");

    await driver.run(`document.querySelector('[data-project="${VOICE_PROJECT}"]').click();`);
    await waitIn(driver, `document.querySelector("[data-tab=fx]")`, 20000);
    await driver.click("[data-tab=fx]");
    await waitIn(driver, `document.querySelector("[data-test=sound-view]")`, 20000);
    const shown = await waitIn(driver, `${status} === "B = current sliders" && ${status}`, 60000);
    assert(shown === "B = current sliders", `status ${shown}`);
    const picked = await driver.run(`return document.querySelector("[data-test=take-menu] button")?.textContent ?? "";`);
    assert(picked.includes("L1 · take") && picked.includes("picked"), `take menu ${picked}`);

    // Neural noise cleanup has no model beside the executable: its failure shows under the
    // equaliser, and the preset is in session.json with the model kept.
    await driver.click("[data-model=bd]");
    await onDisk(folder, "session.json", (stored) => stored.fx?.model === "bd", "the Voice model in session.json", 15000);
    await chooseFromMenu(driver, "[data-test=preset-button]", "Announcer");
    await onDisk(folder, "session.json", (stored) => stored.fx?.noise?.mode === "both", "the Announcer preset in session.json", 15000);
    const fx = readJson(sessionFile).fx;
    assert(fx.model === "bd" && fx.gate === 40 && fx.comp === 55 && fx.v === 3, `session fx ${JSON.stringify(fx)}`);
    const log = await waitIn(driver, `document.querySelector("[data-test=ab-log]")?.textContent`, 60000);
    console.log(`# the Announcer render says: ${log}`);
    assert(log.length > 0, "no render failure under the equaliser");

    await driver.press(["z"], [KEY.ctrl]);
    await onDisk(folder, "session.json", (stored) => stored.fx?.noise?.mode !== "both", "the undone preset in session.json", 15000);
    const back = readJson(sessionFile).fx;
    assert(back.model === "bd" && back.gate === 30 && back.noise.mode === "room", `after Ctrl+Z ${JSON.stringify(back)}`);
    await waitIn(driver, `${status} === "B = current sliders"`, 60000);
    await shoot(driver, "voice-chain");
  }],

  ["Save as preset writes one voice preset to presets.json; the same name in other letters replaces it", async (driver) => {
    const presets = join(library, "presets.json");
    const save = async (name) => {
      await chooseFromMenu(driver, "[data-test=preset-button]", "Save as preset…");
      await waitIn(driver, `document.querySelector("[data-test=voice-bar] [data-test=name-input]")`);
      const prefilled = await driver.run(`return document.querySelector("[data-test=voice-bar] [data-test=name-input]").value;`);
      await driver.run(`const field = document.querySelector("[data-test=voice-bar] [data-test=name-input]");
        field.value = ${JSON.stringify(name)}; field.dispatchEvent(new Event("input"));`);
      await driver.click("[data-test=voice-bar] [data-test=name-save]");
      return prefilled;
    };
    const first = await save("Warm");
    assert(first === "My preset 1", `prefilled ${first}`);
    await onDisk(library, "presets.json", (list) => list.some((p) => p.name === "Warm"), "Warm in presets.json", 15000);
    await waitIn(driver, `document.querySelector("[data-test=status-text]")?.textContent.includes("Warm")`);
    await save("WARM");
    await onDisk(library, "presets.json", (list) => list.some((p) => p.name === "WARM"), "WARM in presets.json", 15000);
    const voices = readJson(presets).filter((p) => p.kind === "voice");
    assert(voices.length === 1 && voices[0].name === "WARM", `voice presets ${JSON.stringify(voices.map((p) => p.name))}`);
  }],

  ["A and B are heard on the null sink, and a switch while playing leaves no gap", async (driver) => {
    await waitIn(driver, `${status} === "B = current sliders"`, 60000);
    await driver.click("[data-side=B]");
    const recorder = recordMonitor();
    await sleep(300);
    await driver.press([" "]);
    await waitIn(driver, `document.querySelector("[data-test=ab-play]")?.dataset.playing === "true"`);
    await sleep(1200);
    await driver.press(["a"]);
    const sideA = await driver.run(`return document.querySelector("[data-side=A]").classList.contains("on");`);
    await sleep(2500);
    const { left } = await recorder.stop();
    assert(sideA, "A is not the side after the A key");
    const levels = blockLevels(left);
    const quiet = levels.filter((db) => db < -45).length;
    console.log(`# A/B: ${levels.length} blocks of 20 ms heard, ${quiet} quiet, from ${Math.min(...levels).toFixed(1)} to ${Math.max(...levels).toFixed(1)} dB`);
    assert(levels.length >= 100, `only ${levels.length * 20} ms heard on the null sink`);
    assert(quiet === 0, `${quiet} quiet blocks in the played span`);
  }],

  ["the cast panel's button opens the Sound view on the role's own sound and edits its roleFx", async (driver) => {
    const folder = join(library, VOICE_PROJECT);
    // The role gets a sound of its own from the scope menu and a first change.
    await chooseFromMenu(driver, "[data-test=scope] button", "Role: Anna");
    await driver.run(`document.querySelector("[data-model=sh]").click();`);
    await onDisk(folder, "session.json", (stored) => stored.roleFx?.R1?.model === "sh", "R1's own sound in session.json", 15000);
    await chooseFromMenu(driver, "[data-test=scope] button", "All roles");
    await driver.click("[data-tab=markup]");
    await waitIn(driver, `document.querySelector("[data-test=markup-view]")`, 20000);
    await driver.click("[data-test=tab-roles]");
    await waitIn(driver, `document.querySelector("[data-role=R1] [data-test=role-sound]")`);
    await driver.click("[data-role=R1] [data-test=role-sound]");
    await waitIn(driver, `document.querySelector("[data-test=sound-view]")`, 20000);
    const scope = await driver.run(`return document.querySelector("[data-test=scope] button")?.textContent ?? "";`);
    assert(scope.includes("Role: Anna"), `scope ${scope}`);
    await driver.run(`document.querySelector("[data-model=bd]").click();`);
    await onDisk(folder, "session.json", (stored) => stored.roleFx?.R1?.model === "bd", "R1's edited sound in session.json", 15000);
    const fx = readJson(join(folder, "session.json")).fx;
    assert(fx.model === "bd" && fx.noise.mode === "room", `the shared sound changed: ${JSON.stringify(fx)}`);
  }],

  ["a preset that cannot be written and presets that cannot be read say why", async (driver, app) => {
    // presets.json turned into a folder: the write of the next change fails...
    const presets = join(library, "presets.json");
    rmSync(presets, { force: true });
    mkdirSync(join(presets, "in-the-way"), { recursive: true });
    await chooseFromMenu(driver, "[data-test=preset-button]", "Save as preset…");
    await waitIn(driver, `document.querySelector("[data-test=voice-bar] [data-test=name-input]")`);
    await driver.click("[data-test=voice-bar] [data-test=name-save]");
    const notSaved = await waitIn(driver, `document.querySelector("[data-test=status-text]")?.textContent.startsWith("The preset was not saved: ") && document.querySelector("[data-test=status-text]").textContent`);
    console.log(`# ${notSaved}`);
    // ...and after a restart it cannot be read either.
    const restarted = await app.restart();
    await waitIn(restarted, `document.querySelector('[data-project="${VOICE_PROJECT}"]')`, 20000);
    await restarted.run(`document.querySelector('[data-project="${VOICE_PROJECT}"]').click();`);
    await waitIn(restarted, `document.querySelector("[data-tab=fx]")`, 20000);
    await restarted.click("[data-tab=fx]");
    const unread = await waitIn(restarted, `document.querySelector("[data-test=status-text]")?.textContent.startsWith("Your presets could not be read: ") && document.querySelector("[data-test=status-text]").textContent`, 20000);
    console.log(`# ${unread}`);
    rmSync(presets, { recursive: true, force: true });
  }],
];
