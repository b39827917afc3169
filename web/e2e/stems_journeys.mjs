// The separated stems in the real window on the private sound server: a project whose bed
// the studio separated before it was opened (through separate_bed, with a tiny waveform
// model at the catalogue's size in the models folder) offers the Record transport's "No
// voices" and "No music", their tips saying so; the film played with "No voices" on is the
// model's music and effects, heard on the null sink at their share of the film's level.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, readdirSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { docShot } from "./frame_journeys.mjs";
import { assert, ipc, openInRecordView, waitIn } from "./page.mjs";
import { colourShare, readPng } from "./png.mjs";
import { pictureLane } from "./record_journeys.mjs";
import { RATE, recordMonitor, toneRms } from "./sound_recorder.mjs";
import { makeFilmProject } from "./spotting_journeys.mjs";

export const STEMS_PROJECT = "e2e-stems";
const SECONDS = 30;
// The model's sources as shares of the bed: three of music, then the voice; the effects are
// what the music and the voice leave, so "No voices" keeps 0.2 + 0.05 of the film's sound.
const SCALES = [0.1, 0.05, 0.05, 0.75];
const WITHOUT_VOICES = 1 - SCALES[3];
// The catalogue's size of the waveform model, which counts it as present.
const MODEL_SIZE = 304321552;
const models = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "tests", "fixtures", "separation_models.py");

const mode = `document.body.dataset.mode`;
const storedPrefs = `JSON.parse(localStorage.getItem("dubdesk.prefs.v2") ?? "{}")`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const decibels = (x) => 20 * Math.log10(x);

function makeStemsProject(library) {
  // The film's sound: the generated project's 330 Hz tone at 1/8 of full scale.
  const folder = makeFilmProject(library, STEMS_PROJECT, "E2E stems", SECONDS);
  writeFileSync(join(folder, "script.json"), JSON.stringify({
    roles: [{ id: "R1", name: "Anna", actor: "Iryna" }],
    lines: [{ id: "L1", text: "Good morning, how are you today?", window: [10 * 25, 12 * 25], roleId: "R1" }],
    revisions: [],
  }, null, 2) + "\n");
  return folder;
}

// Whether a toggle's tooltip under the pointer comes to say `expected` (the view asks for
// the stems' state as it opens, and the tip follows the answer).
async function tipSays(driver, toggle, expected) {
  await driver.pointAt(1, 300);
  await waitIn(driver, `!document.querySelector(".tooltip")`);
  await driver.pointTo(`[data-test=${toggle}]`);
  const shown = `document.querySelector(".tooltip.shown")?.textContent.trim()`;
  await waitIn(driver, `${shown} === ${JSON.stringify(expected)}`).catch(() => {});
  const tip = await driver.run(`return ${shown};`);
  assert(tip === expected, `the tip of ${toggle}: ${tip}`);
}

// The film played for four seconds with the Film button from where it stands, recorded on
// the null sink; answers the level of its steady tone in dB, from half a second after the
// sound begins to half a second before the play stops.
async function filmLevel(driver) {
  const start = await driver.run(`return document.querySelector("video").currentTime;`);
  const recorder = recordMonitor();
  let sound;
  try {
    await driver.click("[data-test=play-film]");
    await waitIn(driver, `${mode} === "film"`, 10000);
    await waitIn(driver, `document.querySelector("video").currentTime > ${start + 4}`, 20000);
    await driver.click("[data-test=play-film]");
    await waitIn(driver, `${mode} === "idle"`, 10000);
    await sleep(300);
  } finally {
    sound = await recorder.stop();
  }
  const { left, right } = sound;
  const first = left.findIndex((x) => Math.abs(x) > 0.01);
  let last = left.length - 1;
  while (last > first && Math.abs(left[last]) <= 0.01) last--;
  assert(first >= 0 && last - first > 2 * RATE, `the film sounded for ${((last - first) / RATE).toFixed(3)} s`);
  // Blocks of 100 ms hold whole cycles of the 330 Hz tone.
  return [left, right].map((channel) => decibels(toneRms(channel, first + RATE / 2, last - RATE / 2, RATE / 10) * Math.SQRT2));
}

// The level in dB of the left channel of the film's own bed, as bed_audio gives it, over
// two seconds from 5 s.
const bedLevel = (id) => `const answer = await fetch("ipc://localhost/bed_audio", { method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ id: ${JSON.stringify(id)}, from: 5 * ${RATE}, len: 2 * ${RATE}, layout: "stereo" }) });
  const samples = new Float32Array(await answer.arrayBuffer());
  let sum = 0;
  for (let i = 0; i < samples.length; i += 2) sum += samples[i] * samples[i];
  return 20 * Math.log10(Math.sqrt(sum / (samples.length / 2)) * Math.SQRT2);`;

export const stemsJourneys = (library) => [
  ["separated stems: the Record transport offers No voices and No music, and the film with No voices on plays the model's music and effects", async (_driver, app) => {
    const folder = makeStemsProject(library);
    const driver = await app.restart();
    await waitIn(driver, `document.querySelector('[data-project="${STEMS_PROJECT}"]')`, 20000);
    // The model in the studio's models folder for the separation alone.
    const listed = await driver.run(`return (${ipc})("auto_models", {});`);
    assert(listed.status === 200, `auto_models: ${JSON.stringify(listed)}`);
    const model = join(listed.body.dir, "htdemucs.onnx");
    mkdirSync(listed.body.dir, { recursive: true });
    try {
      execFileSync("/usr/bin/python3", [models, "waveform", model, "--segment", "44100", "--scales", ...SCALES.map(String), "--size", String(MODEL_SIZE)]);
      // Separated before the project opens, as the bed controls would separate it.
      const separated = await driver.run(`return (${ipc})("separate_bed", { id: ${JSON.stringify(STEMS_PROJECT)} });`);
      assert(separated.status === 200 && separated.body === "ready", `separate_bed: ${JSON.stringify(separated)}`);
    } finally {
      rmSync(model, { force: true });
    }
    const stems = readdirSync(join(folder, "stems")).sort();
    assert(JSON.stringify(stems) === '["original-effects.flac","original-music.flac","original-voice.flac","original.json"]', `stems: ${stems}`);
    assert(!existsSync(model), "the model was left in the models folder");

    await openInRecordView(driver, STEMS_PROJECT, "L1");
    // Ready stems: the toggles act, off at first, and their tips offer them.
    await waitIn(driver, `document.querySelector("[data-test=noVoices]") && document.querySelector("[data-test=noMusic]")`);
    const state = await driver.run(`return (${ipc})("separation_state", { id: ${JSON.stringify(STEMS_PROJECT)} });`);
    assert(state.body === "ready", `separation_state: ${JSON.stringify(state)}`);
    await tipSays(driver, "noVoices", "Play the film without its original voices");
    await tipSays(driver, "noMusic", "Play the film without its music and effects");

    const film = await filmLevel(driver);
    await driver.click("[data-test=noVoices]");
    await waitIn(driver, `${storedPrefs}.noVoices === true && document.querySelector("[data-test=noVoices]").classList.contains("on")`);
    await tipSays(driver, "noVoices", "The film plays without its original voices");
    // Nothing opened instead: the Record view stays.
    assert(await driver.run(`return Boolean(document.querySelector("[data-test=record-view]"));`), "the click left the Record view");
    const withoutVoices = await filmLevel(driver);
    const drop = withoutVoices.map((level, i) => level - film[i]);
    const bed = await driver.run(bedLevel(STEMS_PROJECT));
    console.log(`# stems: the bed at ${bed.toFixed(2)} dB, the film heard at ${film.map((l) => l.toFixed(2))} dB, with No voices at ${withoutVoices.map((l) => l.toFixed(2))} dB ` +
      `(${drop.map((d) => d.toFixed(2))} dB, the model's music and effects ${decibels(WITHOUT_VOICES).toFixed(2)} dB)`);
    // Toggles off, the film was heard at its own bed's level, not the model's share of it.
    assert(film.every((level) => Math.abs(level - bed) < 0.3), `the film played at ${film} dB, its bed is at ${bed} dB`);
    assert(drop.every((d) => Math.abs(d - decibels(WITHOUT_VOICES)) < 0.3), `No voices played ${drop} dB against the film`);

    // The Record view with No voices on, for the documentation, once the Picture lane has
    // its stills.
    if (process.env.DUBDESK_DOCS_SHOTS) {
      let coloured = 0;
      for (let i = 0; i < 100 && coloured < 0.5; i++) {
        coloured = colourShare(readPng(Buffer.from(await driver.screenshot(), "base64")), await driver.run(pictureLane));
        if (coloured < 0.5) await sleep(200);
      }
      for (const lang of ["en", "uk"]) {
        await driver.run(`localStorage.setItem("dubdesk.lang", ${JSON.stringify(lang)}); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`);
        await waitIn(driver, `document.documentElement.lang === ${JSON.stringify(lang)}`);
        await sleep(300);
        await docShot(driver, `record-stems-${lang}`);
      }
    }
    await driver.run(`localStorage.setItem("dubdesk.lang", "en"); dispatchEvent(new StorageEvent("storage", { key: "dubdesk.lang" }));`);
    await waitIn(driver, `document.documentElement.lang === "en"`);
    // The preference back off, as the journeys after this one expect the film's own sound.
    await driver.click("[data-test=noVoices]");
    await waitIn(driver, `${storedPrefs}.noVoices === false`);
  }],
];
